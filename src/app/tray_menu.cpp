#include "app/tray_menu.hpp"

#include "base/failure.hpp"
#include "base/log.hpp"
#include "shell/png_image.hpp"
#include "app/tray_icon.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/pause_toggle.hpp"
#include "monitor/tray_status.hpp"

namespace durnavel {

std::vector<shell::MenuItemSpec> tray_menu_entries() {
  // Before the first overview the tray shows what the initial (starting) overview shows.
  const monitor::SyncOverview initial;
  const auto pause = monitor::pause_item_look(initial.state);
  return {
      {std::string(tray_item::status), monitor::status_text(initial), false},
      {"", "", true},
      {std::string(tray_item::open), fmt::format("Obre {}", monitor::kProductName), true},
      {std::string(tray_item::toggle_pause), pause.text, pause.enabled},
      {"", "", true},
      {std::string(tray_item::quit), "Surt (atura la sincronitzaci\u00f3)", true},
  };
}

void build_tray(App& app, TrayActions actions) { build_tray(app, std::move(actions), tray_icon_png()); }

void build_tray(App& app, TrayActions actions, std::span<const unsigned char> png) {
  shell::TrayImage image;
  try {
    image = decode_png_rgba(png);
  } catch (const Failure& failure) {
    throw FatalStartup("tray icon: " + failure.text());
  }
  auto tray = app.shell().create_tray(
      std::string(monitor::kTrayId), image, tray_menu_entries(),
      [&app, actions = std::move(actions)](const std::string& id) { on_tray_menu_event(app, actions, id); });
  tray->set_tooltip(std::string(monitor::kProductName));
  if (auto monitor = app.state().try_get<monitor::MonitorState>()) {
    monitor->set_status_item(tray->item(std::string(tray_item::status)));
    monitor->set_pause_item(tray->item(std::string(tray_item::toggle_pause)));
  }
}

void on_tray_menu_event(App& app, const TrayActions& actions, const std::string& id) {
  if (id == tray_item::toggle_pause) {
    app.runtime().spawn(tray_toggle_pause(app), log::target::lib);
  } else if (id == tray_item::open) {
    if (actions.show_main) actions.show_main();
  } else if (id == tray_item::quit) {
    // Quitting must not hang on a failed stop: the exit follows in every case.
    try {
      if (actions.stop_sidecar) actions.stop_sidecar();
    } catch (const std::exception& e) {
      log::warn(log::target::lib, "stop sidecar: {}", e.what());
    }
    app.shell().exit(0);
  }
}

Task<void> tray_toggle_pause(App& app) {
  try {
    co_await monitor::toggle_folder_pause(app);
  } catch (const std::exception& e) {
    log::warn(log::target::lib, "tray pause/resume failed: {}", e.what());
  }
}

}  // namespace durnavel
