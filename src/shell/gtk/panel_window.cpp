#include "shell/gtk/panel_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/failure.hpp"

namespace durnavel::gtk {

namespace {

struct Panel {
  std::string origin;  // "http://host:port"
  std::string user;
  std::string password;
  bool answered = false;  // the login is answered once; a refusal is not retried for ever
};

bool same_origin(const Panel& panel, const char* uri) {
  if (!uri) return false;
  const std::string text(uri);
  return text.starts_with(panel.origin) &&
         (text.size() == panel.origin.size() || text[panel.origin.size()] == '/' ||
          text[panel.origin.size()] == '?' || text[panel.origin.size()] == '#');
}

std::string origin_of(const std::string& url) {
  if (!url.starts_with("http://")) throw Failure("the panel's address is not an http address");
  const auto end = url.find_first_of("/?#", 7);
  return url.substr(0, end);
}

}  // namespace

WebKitWebView* open_panel_window(const std::string& url, const std::string& user,
                                 const std::string& password) {
  auto* panel = new Panel{origin_of(url), user, password};
  // A private session: the login and the panel's cookies stay in this window's memory.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_unref(context);
  g_object_set_data_full(G_OBJECT(view), "durnavel-panel", panel,
                         [](gpointer p) { delete static_cast<Panel*>(p); });

  g_signal_connect(view, "authenticate",
                   G_CALLBACK(+[](WebKitWebView* web_view, WebKitAuthenticationRequest* request,
                                  gpointer data) -> gboolean {
                     auto* panel = static_cast<Panel*>(data);
                     const bool ours = same_origin(*panel, webkit_web_view_get_uri(web_view)) &&
                                       !webkit_authentication_request_is_for_proxy(request) &&
                                       webkit_authentication_request_get_scheme(request) ==
                                           WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC;
                     if (!ours || panel->answered) {
                       webkit_authentication_request_cancel(request);
                       return TRUE;
                     }
                     panel->answered = true;
                     WebKitCredential* credential =
                         webkit_credential_new(panel->user.c_str(), panel->password.c_str(),
                                               WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
                     webkit_authentication_request_authenticate(request, credential);
                     webkit_credential_free(credential);
                     return TRUE;
                   }),
                   panel);
  // Only the panel's own origin is loaded in this window; links elsewhere are not followed.
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri =
                         webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                         !same_origin(*static_cast<Panel*>(data), uri)) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   panel);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Syncthing");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, url.c_str());
  return view;
}

}  // namespace durnavel::gtk
