#include "shell/gtk/page_policy.hpp"

#include <string_view>

namespace durnavel::gtk {

std::string page_url(const config::AppConfig& config) {
  return config.dev_url.empty() ? config.page_origin + "/index.html" : config.dev_url;
}

bool is_own_page(const config::AppConfig& config, const char* uri) {
  if (!uri) return false;
  const std::string prefix = config.dev_url.empty() ? config.page_origin + "/" : config.dev_url;
  return std::string_view(uri).substr(0, prefix.size()) == prefix;
}

void keep_on_own_page(WebKitWebView* view, const config::AppConfig& config) {
  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer data) -> gboolean {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
            !is_own_page(*static_cast<const config::AppConfig*>(data), webkit_uri_request_get_uri(request))) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        return FALSE;
      }),
      const_cast<config::AppConfig*>(&config));
}

}  // namespace durnavel::gtk
