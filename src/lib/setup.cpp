#include "lib/setup.hpp"

#include "autoupdate/auto_update.hpp"
#include "lib/command_table.hpp"
#include "lib/dispatcher.hpp"
#include "lib/log.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel {

// The long-lived objects, created once in this order: the credential-store service name, the application
// data directory, the sync engine manager, the monitor state, the launch reason, the window state, the tray,
// and the pending-update slot with the update loop.
void setup(App& app, const std::vector<std::string>& args) {
  (void)args;
  const std::filesystem::path app_data_dir = app.shell().paths().app_data_dir;
  if (app_data_dir.empty()) throw FatalStartup("resolve app data dir: no data folder for this user");
  // No engine starts here: the page asks for it with st_ensure_running.
  app.state().manage(std::make_shared<syncthing::SyncthingManager>(app_data_dir / "syncthing"));

  autoupdate::start_auto_update(app);
}

void on_run_event(App& app, shell::RunEvent event) {
  if (event != shell::RunEvent::Exit) return;
  if (auto engine = app.state().try_get<syncthing::SyncthingManager>()) engine->stop_sidecar();
}

shell::Hooks make_hooks(App& app, std::vector<std::string> args) {
  static const CommandTable commands = all_commands();
  shell::Hooks hooks;
  hooks.setup = [&app, args] { setup(app, args); };
  hooks.on_run_event = [&app](shell::RunEvent event) { on_run_event(app, event); };
  hooks.on_window_event = [](shell::WindowEvent) { return false; };
  hooks.on_second_instance = [](const std::vector<std::string>&, const std::string&) {};
  hooks.invoke = [&app](const shell::CommandCall& call) { return dispatch(app, commands, call); };
  return hooks;
}

}  // namespace durnavel
