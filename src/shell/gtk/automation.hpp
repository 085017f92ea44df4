#pragma once
// Test builds: the hook that hands the application's view to WebKitWebDriver when it starts a session.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace durnavel::gtk {

class AutomationHook {
 public:
  // `window` and `view` are read when the driver asks for a view (they turn null when the window goes).
  // `session_closed` runs when the driver closes its session.
  AutomationHook(GtkWidget* const& window, WebKitWebView* const& view, std::function<void()> session_closed);

  // Answers `context`'s automation sessions. UI thread, once; the hook outlives `context`.
  void connect(WebKitWebContext* context);

 private:
  WebKitWebView* take_view();

  GtkWidget* const& window_;
  WebKitWebView* const& view_;
  std::function<void()> session_closed_;
  bool view_taken_ = false;
};

}  // namespace durnavel::gtk
