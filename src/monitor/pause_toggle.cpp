#include "monitor/pause_toggle.hpp"

#include "base/failure.hpp"
#include "monitor/engine_paths.hpp"
#include "monitor/folder_identity_check.hpp"
#include "monitor/primary_folder.hpp"
#include "monitor/refresh_overview.hpp"

namespace durnavel::monitor {

Task<void> toggle_folder_pause(EngineAccess engine, MonitorState* monitor, shell::Shell& shell, Clock clock) {
  const auto folder = co_await wait_primary_folder(engine, clock);
  if (!folder) throw Failure(std::string(kNoFolderText));
  // Another folder stands at the place: resumed, the engine would take the files as deleted. It resumes
  // when the folder is back.
  bool held = false;
  if (folder->paused && engine.identity) {
    std::function<void()> read = [&] { held = held_by_program(engine, folder->path); };
    if (monitor && monitor->blocking())
      co_await monitor->blocking()(std::move(read));
    else
      read();
  }
  if (held) {
    if (monitor) co_await refresh_overview(*monitor, engine, shell, clock, std::nullopt);
    co_return;
  }
  // The flag as the engine has it now, not as the last overview showed it.
  // Built before the co_await: a string literal inside it trips g++ 12's coroutine lowering.
  nlohmann::json body = nlohmann::json::object();
  body["paused"] = !folder->paused;
  co_await engine.request(syncthing::Method::Patch, paths::folder_config(folder->id), std::move(body));
  if (monitor) co_await refresh_overview(*monitor, engine, shell, clock, std::nullopt);
}

Task<void> toggle_folder_pause(App& app) {
  auto engine = app.state().try_get<EngineAccess>();
  if (!engine) throw Failure(std::string(kNotManagedText));
  co_await toggle_folder_pause(*engine, app.state().try_get<MonitorState>().get(), app.shell(), Clock{});
}

}  // namespace durnavel::monitor
