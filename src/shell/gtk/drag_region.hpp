#pragma once
// Window moves from the page's drag regions: a script added to the page sends
// "plugin:window|start_dragging" on a press and "plugin:window|internal_toggle_maximize" on a double press
// over an element marked with the attribute data-drag-region ("true" or empty: that element itself,
// "deep": it and what it holds, "false": not it); clickable elements never drag.
#include <webkit2/webkit2.h>

namespace durnavel::gtk {

extern const char* const kDragRegionScript;

// Remembers the view's last button press, from which a move starts.
class WindowMover {
 public:
  WindowMover(GtkWindow* window, WebKitWebView* view);
  void start_dragging() const;
  void toggle_maximize() const;

 private:
  GtkWindow* window_;
  guint button_ = 0;
  gint x_root_ = 0, y_root_ = 0;
  guint32 time_ = 0;
};

}  // namespace durnavel::gtk
