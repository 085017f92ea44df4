#include "shell/gtk/page_round_trip.hpp"

#include <memory>

namespace durnavel::gtk {

void ask_page(WebKitWebView* view, std::function<void()> answered) {
  if (!view) return;
  auto* waiting = new std::function<void()>(std::move(answered));
  // A script the view runs itself is not held to the page's content security policy, which forbids eval.
  webkit_web_view_evaluate_javascript(
      view, "true", -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> answered(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          g_object_unref(value);
          (*answered)();
        }
        if (error) g_error_free(error);
      },
      waiting);
}

}  // namespace durnavel::gtk
