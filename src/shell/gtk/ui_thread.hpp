#pragma once
// The UI thread: the one thread that touches GTK and WebKit. Work from elsewhere is posted to its loop.
#include <functional>

namespace durnavel::gtk {

// Records the calling thread as the UI thread (the shell does this before it sets anything up).
void mark_ui_thread();
bool is_ui_thread();

// Queues `work` on the GTK main loop, always for later, from any thread.
void post_to_ui(std::function<void()> work);

// Runs `work` at once on the UI thread, else queues it there.
void run_on_ui(std::function<void()> work);

}  // namespace durnavel::gtk
