#include "monitor/engine_access.hpp"

#include "syncthing/folder_identity.hpp"
#include "syncthing/move_places.hpp"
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
  access.moved_files_place = [places = std::make_shared<syncthing::MovePlaces>(manager->home())](
                                 const std::string& folder_path) { return places->other_place(folder_path); };
  access.identity = std::make_shared<syncthing::FolderIdentityRecord>(manager->home());
  return access;
}

}  // namespace durnavel::monitor
