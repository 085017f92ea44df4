#include "monitor/check_again.hpp"

#include "base/failure.hpp"
#include "monitor/engine_paths.hpp"
#include "monitor/pause_toggle.hpp"
#include "monitor/primary_folder.hpp"
#include "monitor/refresh_overview.hpp"

namespace durnavel::monitor {

Task<void> check_folder_again(EngineAccess engine, MonitorState* monitor, shell::Shell& shell, Clock clock) {
  const auto folder = co_await wait_primary_folder(engine, clock);
  if (!folder) throw Failure(std::string(kNoFolderText));
  try {
    co_await engine.request(syncthing::Method::Post, paths::folder_scan(folder->id), std::nullopt);
  } catch (const Failure& failure) {
    // A stopped folder answers its scan with the error that still stops it (500).
    if (failure.kind() == FailureKind::EngineUnreachable || failure.kind() == FailureKind::NotFound) throw;
  }
  if (monitor) co_await refresh_overview(*monitor, engine, shell, clock, std::nullopt);
}

Task<void> check_folder_again(App& app) {
  auto engine = app.state().try_get<EngineAccess>();
  if (!engine) throw Failure(std::string(kNotManagedText));
  co_await check_folder_again(*engine, app.state().try_get<MonitorState>().get(), app.shell(), Clock{});
}

}  // namespace durnavel::monitor
