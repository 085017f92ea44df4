#include "monitor/browse_host.hpp"

#include "base/failure.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/primary_folder.hpp"

namespace durnavel::monitor {

namespace {

std::shared_ptr<EngineAccess> engine_of(App& app) {
  auto engine = app.state().try_get<EngineAccess>();
  if (!engine) throw Failure("Syncthing no disponible");
  return engine;
}

}  // namespace

bool MonitorBrowseHost::engine_registered() { return app_.state().try_get<EngineAccess>() != nullptr; }

Task<std::optional<syncthing::FolderRef>> MonitorBrowseHost::wait_primary_folder() {
  auto engine = engine_of(app_);
  // The overview's memo: a listing then asks the engine for the known folder's configuration alone.
  auto monitor = app_.state().try_get<MonitorState>();
  PrimaryFolderMemo* memo = monitor ? &monitor->folder_memo() : nullptr;
  auto folder = co_await monitor::wait_primary_folder(*engine, Clock{}, memo);
  if (!folder) co_return std::nullopt;
  co_return syncthing::FolderRef{std::move(folder->id), std::move(folder->path), std::move(folder->peer)};
}

Task<nlohmann::json> MonitorBrowseHost::get_if_running(const std::string& path_and_query) {
  auto engine = engine_of(app_);
  co_return co_await engine->get_if_running(path_and_query);
}

Task<std::string> MonitorBrowseHost::get_text_if_running(const std::string& path_and_query) {
  auto engine = engine_of(app_);
  co_return co_await engine->get_text_if_running(path_and_query);
}

std::size_t MonitorBrowseHost::kept_connections() {
  auto engine = app_.state().try_get<EngineAccess>();
  return engine && engine->kept_connections ? engine->kept_connections() : 0;
}

commands::BrowseHost::Overview MonitorBrowseHost::overview() {
  auto monitor = app_.state().try_get<MonitorState>();
  const SyncOverview overview = monitor ? monitor->overview_snapshot() : SyncOverview{};
  return {std::string(to_string(overview.state)), overview.folder_path};
}

}  // namespace durnavel::monitor
