#include "shell/gtk/page_facilities.hpp"

#include <cstdlib>

#include "shell/basic_facilities.hpp"
#include "shell/gtk/file_dialog.hpp"

namespace durnavel::gtk {

namespace {

// Documents from the XDG user directories, else ~/Documents.
std::filesystem::path documents_dir() {
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) return configured;
  return std::filesystem::path(g_get_home_dir()) / "Documents";
}

// Test builds may trust a test authority and send a host's connections to a local stand-in, so that a
// test reaches the office's service over HTTPS by its own name; the product has neither.
shell::HttpLimits http_limits() {
  shell::HttpLimits limits;
#ifdef DURNAVEL_TEST_HTTP_OVERRIDES
  if (const char* ca = std::getenv("DURNAVEL_TEST_CA_FILE"); ca && *ca) limits.ca_file = ca;
  if (const char* to = std::getenv("DURNAVEL_TEST_CONNECT_TO"); to && *to) limits.connect_to.emplace_back(to);
#endif
  return limits;
}

}  // namespace

PageFacilities::PageFacilities(const config::AppConfig& config, shell::Autostart& autostart,
                               std::function<void(int)> exit, EmitToPage emit)
    : config_(config), http_(http_limits()), router_(shell::main_window_authority()), emit_(std::move(emit)) {
  shell::register_basic_facilities(
      router_, {config.product_name, config.version, &autostart, &events_, documents_dir, std::move(exit)});
  http_.register_commands(router_);
  router_.add("plugin:dialog|open", [this](const shell::CommandCall& call, const shell::ScopeEntries&) {
    show_open_dialog(window_, open_dialog_options(shell::call_args(call)),
                     [call](const shell::Json& answer) { call.resolve(answer); });
  });
  router_.add("plugin:window|start_dragging",
              [this](const shell::CommandCall& call, const shell::ScopeEntries&) {
                if (mover_) mover_->start_dragging();
                call.resolve(nullptr);
              });
  router_.add("plugin:window|internal_toggle_maximize",
              [this](const shell::CommandCall& call, const shell::ScopeEntries&) {
                if (mover_) mover_->toggle_maximize();
                call.resolve(nullptr);
              });
}

void PageFacilities::attach(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* content) {
  window_ = window;
  WebKitUserScript* script =
      webkit_user_script_new(kDragRegionScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  mover_ = std::make_unique<WindowMover>(window, view);
  if (config_.window.drag_drop_enabled) drop_ = new DropTarget(view, emit_);
}

bool PageFacilities::handle(const shell::CommandCall& call, bool from_own_page) {
  const shell::Caller caller{config_.window.label, config_.window.label, from_own_page};
  return router_.handle(call, caller);
}

bool PageFacilities::handle_automation(const shell::CommandCall& call) {
  if (!call.name().starts_with("automation:")) return false;
  try {
    return answer_automation(call);
  } catch (const std::exception& failure) {
    call.reject(failure.what());
    return true;
  }
}

bool PageFacilities::answer_automation(const shell::CommandCall& call) {
  const auto& args = shell::call_args(call);
  if (call.name() == "automation:answer_dialog") {
    std::optional<std::vector<std::string>> paths;
    if (const auto found = args.find("paths"); found != args.end() && found->is_array())
      paths = found->get<std::vector<std::string>>();
    if (answer_open_dialog(paths))
      call.resolve(nullptr);
    else
      call.reject("no dialog is open");
    return true;
  }
  if (call.name() == "automation:dialog_folder") {
    if (const auto folder = open_dialog_folder())
      call.resolve(*folder);
    else
      call.reject("no dialog is open");
    return true;
  }
  if (call.name() == "automation:drop") {
    if (!drop_) {
      call.reject("drops are off");
      return true;
    }
    drop_->dropped(args.value("uris", std::vector<std::string>{}), args.value("x", 0.0),
                   args.value("y", 0.0));
    call.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace durnavel::gtk
