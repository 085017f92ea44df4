#pragma once
// What start-up registers for the main screen's commands over an engine manager: the engine's access, the
// monitor with the overview refresh the event loop awaits after each poll, and the file commands' host.
#include <chrono>
#include <memory>

#include "commands/browse_commands.hpp"
#include "dispatch/app.hpp"
#include "monitor/browse_host.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/refresh_overview.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::test {

inline void wire_main_screen(App& app, const std::shared_ptr<syncthing::SyncthingManager>& manager) {
  app.state().manage(std::make_shared<monitor::EngineAccess>(monitor::engine_access(manager)));
  app.state().manage(std::make_shared<monitor::MonitorState>(std::chrono::steady_clock::now()));
  manager->set_overview_refresh(
      [&app](std::optional<std::string> file) { return monitor::refresh_overview(app, std::move(file)); });
  app.state().manage<commands::BrowseHost>(std::make_shared<monitor::MonitorBrowseHost>(app));
}

}  // namespace durnavel::test
