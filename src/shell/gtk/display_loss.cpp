#include "shell/gtk/display_loss.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/log.hpp"

namespace durnavel::gtk {

namespace {

std::function<void()>& on_lost() {
  static std::function<void()> end;
  return end;
}

// Xlib ends the process itself when this returns: it never does.
int display_lost(Display* display) {
  const int error = errno;
  log::warn(log::target::lib, "lost the display {} ({}); the session has ended",
            display ? DisplayString(display) : "", std::strerror(error));
  if (on_lost()) on_lost()();
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

void end_when_display_lost(std::function<void()> end) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
  on_lost() = std::move(end);
  XSetIOErrorHandler(display_lost);
}

}  // namespace durnavel::gtk
