#pragma once
// A round trip through the page: a script run in the page's own process, its answer back on the UI thread.
// The window's thread answering says nothing of the page: its web process may hang (stopped, or its script
// in an endless loop) while the window still draws and takes commands.
#include <webkit2/webkit2.h>

#include <functional>

namespace durnavel::gtk {

// Runs a script in `view`'s page and calls `answered` once its answer is back; never for a failed run (the
// web process gone, the view destroyed) nor for one that never comes back. UI thread.
void ask_page(WebKitWebView* view, std::function<void()> answered);

}  // namespace durnavel::gtk
