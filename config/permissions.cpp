#include "config/permissions.hpp"

#include <array>

namespace durnavel::config {

namespace {

// Scope numbers.
constexpr int kOpenerUrls = 1;
constexpr int kHttpFetch = 2;
constexpr int kHttpCancel = 3;
constexpr int kHttpSend = 4;
constexpr int kHttpReadBody = 5;
constexpr int kHttpCancelBody = 6;
constexpr int kShellSpawn = 7;
constexpr int kHttpFetchWhole = 8;

constexpr std::array kGrants = {
    // app: its default set
    CommandGrant{"plugin:app|version", {}},
    CommandGrant{"plugin:app|name", {}},
    CommandGrant{"plugin:app|shell_version", {}},
    CommandGrant{"plugin:app|identifier", {}},
    CommandGrant{"plugin:app|bundle_type", {}},
    CommandGrant{"plugin:app|register_listener", {}},
    CommandGrant{"plugin:app|remove_listener", {}},
    CommandGrant{"plugin:app|supports_multiple_windows", {}},
    // autostart
    CommandGrant{"plugin:autostart|enable", {}},
    CommandGrant{"plugin:autostart|disable", {}},
    CommandGrant{"plugin:autostart|is_enabled", {}},
    // dialog: the folder picker only
    CommandGrant{"plugin:dialog|open", {}},
    // event
    CommandGrant{"plugin:event|listen", {}},
    CommandGrant{"plugin:event|unlisten", {}},
    CommandGrant{"plugin:event|emit", {}},
    CommandGrant{"plugin:event|emit_to", {}},
    // http: every command scoped to HTTPS and the loopback host name
    CommandGrant{"plugin:http|fetch", kHttpFetch},
    CommandGrant{"plugin:http|fetch_cancel", kHttpCancel},
    CommandGrant{"plugin:http|fetch_send", kHttpSend},
    CommandGrant{"plugin:http|fetch_read_body", kHttpReadBody},
    CommandGrant{"plugin:http|fetch_cancel_body", kHttpCancelBody},
    CommandGrant{"plugin:http|fetch_whole", kHttpFetchWhole},
    // image
    CommandGrant{"plugin:image|new", {}},
    CommandGrant{"plugin:image|from_bytes", {}},
    CommandGrant{"plugin:image|from_path", {}},
    CommandGrant{"plugin:image|rgba", {}},
    CommandGrant{"plugin:image|size", {}},
    // menu and tray: their whole default sets
    CommandGrant{"plugin:menu|*", {}},
    CommandGrant{"plugin:tray|*", {}},
    // opener
    CommandGrant{"plugin:opener|open_url", kOpenerUrls},
    // os: the host name only
    CommandGrant{"plugin:os|hostname", {}},
    // path: its default set
    CommandGrant{"plugin:path|resolve_directory", {}},
    CommandGrant{"plugin:path|resolve", {}},
    CommandGrant{"plugin:path|normalize", {}},
    CommandGrant{"plugin:path|join", {}},
    CommandGrant{"plugin:path|dirname", {}},
    CommandGrant{"plugin:path|extname", {}},
    CommandGrant{"plugin:path|basename", {}},
    CommandGrant{"plugin:path|is_absolute", {}},
    // process: exit, never restart
    CommandGrant{"plugin:process|exit", {}},
    // resources
    CommandGrant{"plugin:resources|close", {}},
    // shell: the sync engine only
    CommandGrant{"plugin:shell|spawn", kShellSpawn},
    // updater
    CommandGrant{"plugin:updater|check", {}},
    CommandGrant{"plugin:updater|download", {}},
    CommandGrant{"plugin:updater|install", {}},
    CommandGrant{"plugin:updater|download_and_install", {}},
    // webview
    CommandGrant{"plugin:webview|get_all_webviews", {}},
    CommandGrant{"plugin:webview|webview_position", {}},
    CommandGrant{"plugin:webview|webview_size", {}},
    CommandGrant{"plugin:webview|internal_toggle_devtools", {}},
    // window: the queries, a few operations and the drag-region moves; never close or resize
    CommandGrant{"plugin:window|get_all_windows", {}},
    CommandGrant{"plugin:window|scale_factor", {}},
    CommandGrant{"plugin:window|inner_position", {}},
    CommandGrant{"plugin:window|outer_position", {}},
    CommandGrant{"plugin:window|inner_size", {}},
    CommandGrant{"plugin:window|outer_size", {}},
    CommandGrant{"plugin:window|is_fullscreen", {}},
    CommandGrant{"plugin:window|is_minimized", {}},
    CommandGrant{"plugin:window|is_maximized", {}},
    CommandGrant{"plugin:window|is_focused", {}},
    CommandGrant{"plugin:window|is_decorated", {}},
    CommandGrant{"plugin:window|is_resizable", {}},
    CommandGrant{"plugin:window|is_maximizable", {}},
    CommandGrant{"plugin:window|is_minimizable", {}},
    CommandGrant{"plugin:window|is_closable", {}},
    CommandGrant{"plugin:window|is_visible", {}},
    CommandGrant{"plugin:window|is_enabled", {}},
    CommandGrant{"plugin:window|title", {}},
    CommandGrant{"plugin:window|current_monitor", {}},
    CommandGrant{"plugin:window|primary_monitor", {}},
    CommandGrant{"plugin:window|monitor_from_point", {}},
    CommandGrant{"plugin:window|available_monitors", {}},
    CommandGrant{"plugin:window|cursor_position", {}},
    CommandGrant{"plugin:window|theme", {}},
    CommandGrant{"plugin:window|is_always_on_top", {}},
    CommandGrant{"plugin:window|activity_name", {}},
    CommandGrant{"plugin:window|scene_identifier", {}},
    CommandGrant{"plugin:window|internal_toggle_maximize", {}},
    CommandGrant{"plugin:window|hide", {}},
    CommandGrant{"plugin:window|show", {}},
    CommandGrant{"plugin:window|minimize", {}},
    CommandGrant{"plugin:window|unminimize", {}},
    CommandGrant{"plugin:window|set_focus", {}},
    CommandGrant{"plugin:window|toggle_maximize", {}},
    CommandGrant{"plugin:window|start_dragging", {}},
};

// The loopback pattern: plain HTTP to the loopback host name, any port, any path.
constexpr const char* kLoopback = "http://localhost:*/*";
constexpr const char* kAnyHttps = "https://*/*";

const std::array<PermissionScope, 8>& scopes() {
  using nlohmann::json;
  static const std::array<PermissionScope, 8> table = [] {
    const json http = json::array({{{"url", kAnyHttps}}, {{"url", kLoopback}}});
    return std::array<PermissionScope, 8>{
        PermissionScope{kOpenerUrls, json::array({{{"url", kLoopback}}, {{"url", kAnyHttps}}}),
                        json::array()},
        PermissionScope{kHttpFetch, http, json::array()},
        PermissionScope{kHttpCancel, http, json::array()},
        PermissionScope{kHttpSend, http, json::array()},
        PermissionScope{kHttpReadBody, http, json::array()},
        PermissionScope{kHttpCancelBody, http, json::array()},
        PermissionScope{kHttpFetchWhole, http, json::array()},
        PermissionScope{kShellSpawn,
                        json::array({{{"args", true}, {"name", "binaries/syncthing"}, {"sidecar", true}}}),
                        json::array()},
    };
  }();
  return table;
}

}  // namespace

std::span<const CommandGrant> command_grants() { return kGrants; }
std::span<const PermissionScope> permission_scopes() { return scopes(); }

}  // namespace durnavel::config
