#pragma once
// The X display going away under the running window: its server ended (a log-out ends it so) or this
// program's client of it was closed. GDK ends the program then with status 1, which whoever started it
// reads as a failed start; the session has ended instead, as for a start that finds no display. On Wayland
// GDK ends the process itself (status 1) when the compositor goes, with nothing called first to act on.
#include <functional>

namespace durnavel::gtk {

// From now on a lost X display calls `end` on the thread that found it lost (the UI thread), which ends the
// process and never returns. Once per process, after the display has opened; nothing on another backend.
void end_when_display_lost(std::function<void()> end);

}  // namespace durnavel::gtk
