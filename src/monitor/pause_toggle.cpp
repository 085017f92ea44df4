#include "monitor/pause_toggle.hpp"

#include "lib/failure.hpp"
#include "monitor/engine_paths.hpp"
#include "monitor/primary_folder.hpp"
#include "monitor/refresh_overview.hpp"

namespace durnavel::monitor {

Task<void> toggle_folder_pause(const EngineAccess& engine, MonitorState* monitor, shell::Shell& shell,
                               const Clock& clock) {
  const auto folder = co_await wait_primary_folder(engine, clock);
  if (!folder) throw Failure(std::string(kNoFolderText));
  // The flag as the engine has it now, not as the last overview showed it.
  // Built before the co_await: string literals inside it trip g++ 12's coroutine lowering.
  std::string method = "PATCH";
  nlohmann::json body = nlohmann::json::object();
  body["paused"] = !folder->paused;
  co_await engine.request(std::move(method), paths::folder_config(folder->id), std::move(body));
  if (monitor) co_await refresh_overview(*monitor, engine, shell, clock, std::nullopt);
}

Task<void> toggle_folder_pause(App& app) {
  auto engine = app.state().try_get<EngineAccess>();
  if (!engine) throw Failure(std::string(kNotManagedText));
  co_await toggle_folder_pause(*engine, app.state().try_get<MonitorState>().get(), app.shell(),
                               Clock::real());
}

}  // namespace durnavel::monitor
