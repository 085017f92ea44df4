#include "shell/gtk/page_events.hpp"

namespace durnavel::gtk {

namespace {

constexpr const char* kEventName = "durnavel:event";

}  // namespace

void dispatch_to_page(WebKitWebView* view, const std::string& event, const shell::Json& payload) {
  const shell::Json detail{{"event", event}, {"payload", payload}};
  const std::string script =
      "window.dispatchEvent(new CustomEvent(" + shell::Json(kEventName).dump() +
      ", {detail: " + detail.dump(-1, ' ', false, shell::Json::error_handler_t::replace) + "}));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace durnavel::gtk
