#include "app/setup.hpp"

#include "app/all_commands.hpp"
#include "app/engine_events.hpp"
#include "app/tray_menu.hpp"
#include "autoupdate/auto_update.hpp"
#include "autoupdate/update_trial_start.hpp"
#include "base/log.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/dispatcher.hpp"
#include "monitor/browse_host.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/ignore_file_watch.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/refresh_overview.hpp"
#include "syncthing/syncthing_manager.hpp"
#include "tokens/token_service.hpp"
#include "window/launch_reason.hpp"
#include "window/main_window.hpp"
#include "window/window_state.hpp"

namespace durnavel {

// The long-lived objects, created once in this order: the credential-store service name, the application
// data directory, the sync engine manager, the monitor state (and the watch of the folder's ignore file,
// which follows it), the launch reason, the window state, the tray,
// and the pending-update slot with the update loop.
void setup(App& app, const std::vector<std::string>& args) {
  // A new version that failed too many starts ends here and the one before it starts instead.
  if (autoupdate::begin_start_or_roll_back(app)) return;
  tokens::set_token_service(app.config().identifier);

  const std::filesystem::path app_data_dir = app.shell().paths().app_data_dir;
  if (app_data_dir.empty()) throw FatalStartup("resolve app data dir: no data folder for this user");
  // No engine starts here: the page asks for it with st_ensure_running.
  auto engine = std::make_shared<syncthing::SyncthingManager>(app_data_dir / "syncthing");
  connect_engine_events(app, *engine);
  app.state().manage(engine);
  app.state().manage(std::make_shared<monitor::EngineAccess>(monitor::engine_access(engine)));

  // The connecting grace of the overview counts from here.
  auto monitor_state = std::make_shared<monitor::MonitorState>(std::chrono::steady_clock::now());
  monitor_state->set_blocking([&runtime = app.runtime()](std::function<void()> work) {
    return runtime.run_blocking(std::move(work));
  });
  // Another folder put at the place is paused before the engine's watcher scans it.
  monitor_state->set_place_watch(monitor::PlaceWatch::start(app.runtime().executor(), [&app] {
    const auto monitor = app.state().try_get<monitor::MonitorState>();
    app.runtime().spawn(
        monitor::refresh_overview(app, monitor ? monitor->overview_snapshot().current_file : std::nullopt));
  }));
  app.state().manage(monitor_state);
  monitor::watch_ignore_file(app);
  app.state().manage<commands::BrowseHost>(std::make_shared<monitor::MonitorBrowseHost>(app));

  const window::LaunchReason launch = window::read_launch_reason(app_data_dir, args);
  log::info(log::target::lib, "launch: {}", window::describe(launch));
  auto window_state = std::make_shared<window::WindowState>(launch);
  // Nobody lists the folder until the window is shown: the event loop holds its polls the longer way.
  engine->set_quiet(true);
  window_state->set_visibility_observer([engine](bool shown) { engine->set_quiet(!shown); });
  app.state().manage(window_state);

  build_tray(app, TrayActions{
                      [&app] { window::show_main(app); },
                      [&app] {
                        if (auto st = app.state().try_get<syncthing::SyncthingManager>()) st->stop_sidecar();
                      },
                  });

  autoupdate::start_auto_update(app);
}

void on_run_event(App& app, shell::RunEvent event) {
  if (event != shell::RunEvent::Exit) return;
  // An exit through the event loop is one the user (or the session) asked for.
  autoupdate::end_trial_start_cleanly(app);
  if (auto engine = app.state().try_get<syncthing::SyncthingManager>()) engine->stop_sidecar();
}

shell::Hooks make_hooks(App& app, std::vector<std::string> args) {
  static const CommandTable commands = all_commands();
  shell::Hooks hooks;
  hooks.setup = [&app, args] { setup(app, args); };
  hooks.on_run_event = [&app](shell::RunEvent event) { on_run_event(app, event); };
  hooks.on_window_event = [&app](shell::WindowEvent event) { return window::on_window_event(app, event); };
  hooks.on_second_instance = [&app](const std::vector<std::string>& second_args, const std::string& cwd) {
    window::on_second_instance(app, second_args, cwd);
  };
  hooks.invoke = [&app](const shell::CommandCall& call) { return dispatch(app, commands, call); };
  // The window's thread is blocked: the engine still stops, and a start on trial is ended as asked for.
  hooks.on_exit_unanswered = [&app] {
    autoupdate::end_trial_start_unanswered(app);
    if (auto engine = app.state().try_get<syncthing::SyncthingManager>()) engine->stop_sidecar();
  };
  return hooks;
}

}  // namespace durnavel
