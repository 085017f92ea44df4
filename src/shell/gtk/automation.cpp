#include "shell/gtk/automation.hpp"

namespace durnavel::gtk {

AutomationHook::AutomationHook(GtkWidget* const& window, WebKitWebView* const& view,
                               std::function<void()> session_closed)
    : window_(window), view_(view), session_closed_(std::move(session_closed)) {}

WebKitWebView* AutomationHook::take_view() {
  if (view_taken_ || !view_) return nullptr;
  view_taken_ = true;
  gtk_widget_show(window_);  // an unmapped view cannot be driven
  return view_;
}

void AutomationHook::connect(WebKitWebContext* context) {
  g_signal_connect(
      context, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "durnavel-sync");
        webkit_application_info_set_version(info, 0, 11, 1);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                           return static_cast<AutomationHook*>(self)->take_view();
                         }),
                         self);
        g_signal_connect(session, "will-close", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                           static_cast<AutomationHook*>(self)->session_closed_();
                         }),
                         self);
      }),
      this);
}

}  // namespace durnavel::gtk
