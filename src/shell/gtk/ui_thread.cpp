#include "shell/gtk/ui_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace durnavel::gtk {

namespace {
std::atomic<std::thread::id> ui_thread_id{};
}  // namespace

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

// Before any thread was marked, the thread that owns the default main context counts (tests that run a
// GTK loop of their own).
bool is_ui_thread() {
  const std::thread::id marked = ui_thread_id.load();
  if (marked != std::thread::id{}) return marked == std::this_thread::get_id();
  return g_main_context_is_owner(g_main_context_default());
}

void post_to_ui(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_ui(std::function<void()> work) {
  if (is_ui_thread()) {
    work();
  } else {
    post_to_ui(std::move(work));
  }
}

}  // namespace durnavel::gtk
