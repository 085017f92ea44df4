#include "monitor/engine_access.hpp"

#include "syncthing/engine_config.hpp"
#include "syncthing/move_journal.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::monitor {

namespace {

// Free coroutines holding the manager and their arguments in their own frames.
Task<nlohmann::json> get_if_running(std::shared_ptr<syncthing::SyncthingManager> manager, std::string path) {
  co_return co_await manager->get_if_running(std::move(path));
}

Task<std::string> get_text_if_running(std::shared_ptr<syncthing::SyncthingManager> manager,
                                      std::string path) {
  co_return co_await manager->get_text_if_running(std::move(path));
}

Task<nlohmann::json> request_with_restart(std::shared_ptr<syncthing::SyncthingManager> manager,
                                          syncthing::Method method, std::string path,
                                          std::optional<nlohmann::json> body) {
  co_return co_await manager->request_with_restart(method, std::move(path), std::move(body));
}

}  // namespace

EngineAccess engine_access(std::shared_ptr<syncthing::SyncthingManager> manager) {
  EngineAccess access;
  access.get_if_running = [manager](const std::string& path) { return get_if_running(manager, path); };
  access.get_text_if_running = [manager](const std::string& path) {
    return get_text_if_running(manager, path);
  };
  access.request = [manager](syncthing::Method method, std::string path, std::optional<nlohmann::json> body) {
    return request_with_restart(manager, method, std::move(path), std::move(body));
  };
  access.kept_connections = [manager] { return manager->kept_connections(); };
  access.config_version = [manager] { return manager->config_version(); };
  access.moved_files_place = [manager](const std::string& folder_path) -> std::optional<std::string> {
    try {
      const auto journal = syncthing::read_move_journal(manager->home());
      if (!journal) return std::nullopt;
      const auto& plan = journal->move.plan;
      if (syncthing::same_place(plan.from.string(), folder_path)) return plan.to.string();
      if (syncthing::same_place(plan.to.string(), folder_path)) return plan.from.string();
    } catch (const std::exception&) {
      // A journal nobody can read names no place.
    }
    return std::nullopt;
  };
  return access;
}

}  // namespace durnavel::monitor
