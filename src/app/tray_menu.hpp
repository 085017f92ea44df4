#pragma once
// The tray icon `main` and its menu: the status line, open, pause/resume and quit. The status line and the
// pause item follow the sync overview (the monitor rewrites them); the rest never changes.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dispatch/app.hpp"
#include "base/asio.hpp"
#include "shell/shell.hpp"

namespace durnavel {

namespace tray_item {
inline constexpr std::string_view status = "status";
inline constexpr std::string_view open = "open";
inline constexpr std::string_view toggle_pause = "toggle_pause";
inline constexpr std::string_view quit = "quit";
}  // namespace tray_item

// What the menu does outside the tray; the start-up hook wires them.
struct TrayActions {
  std::function<void()> show_main;     // shows the window `main` (or asks for it until the page is ready)
  std::function<void()> stop_sidecar;  // stops the sync engine when a manager is registered
};

// The six entries, top to bottom, with their first texts (an empty id is a separator).
std::vector<shell::MenuItemSpec> tray_menu_entries();

// Builds the tray from the embedded image, hands the status and pause items to the registered
// MonitorState (when there is one) and sets the first tooltip. Throws Failure: "tray icon: {}" when the
// image cannot be decoded, or the shell's failure when the tray cannot be made. UI thread, once.
void build_tray(App& app, TrayActions actions);
// The same from the given PNG bytes.
void build_tray(App& app, TrayActions actions, std::span<const unsigned char> png);

// A selection in the tray menu, by item id. UI thread.
void on_tray_menu_event(App& app, const TrayActions& actions, const std::string& id);

// Pauses or resumes from the tray; a failure is logged and shown nowhere else.
Task<void> tray_toggle_pause(App& app);

}  // namespace durnavel
