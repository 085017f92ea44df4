#include "shell/gtk/drag_region.hpp"

namespace durnavel::gtk {

const char* const kDragRegionScript = R"JS((() => {
  const ATTRIBUTE = "data-drag-region";
  const CLICKABLE = "a, button, input, select, textarea, label, summary";
  const ROLES = new Set(["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"]);
  const clickable = (el) =>
    el.matches(CLICKABLE) ||
    el.isContentEditable ||
    (el.hasAttribute("tabindex") && el.getAttribute("tabindex") !== "-1") ||
    ROLES.has(el.getAttribute("role"));
  const drags = (target) => {
    for (let el = target; el instanceof Element; el = el.parentElement) {
      const value = el.getAttribute(ATTRIBUTE);
      if (value !== null) {
        if (value === "false") return false;
        if (value === "deep") return true;
        return el === target;
      }
      if (clickable(el)) return false;
    }
    return false;
  };
  const send = (cmd) => {
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.durnavel;
    if (channel) channel.postMessage(JSON.stringify({ cmd, args: {} })).catch(() => {});
  };
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !drags(e.target)) return;
    e.preventDefault();
    send(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging");
  });
})();)JS";

WindowMover::WindowMover(GtkWindow* window, WebKitWebView* view) : window_(window) {
  g_signal_connect(view, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer raw) -> gboolean {
                     auto* self = static_cast<WindowMover*>(raw);
                     self->button_ = event->button;
                     self->x_root_ = static_cast<gint>(event->x_root);
                     self->y_root_ = static_cast<gint>(event->y_root);
                     self->time_ = event->time;
                     return FALSE;  // the page gets the press as usual
                   }),
                   this);
}

void WindowMover::start_dragging() const {
  if (button_ == 0) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(button_), x_root_, y_root_, time_);
}

void WindowMover::toggle_maximize() const {
  if (gtk_window_is_maximized(window_))
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
}

}  // namespace durnavel::gtk
