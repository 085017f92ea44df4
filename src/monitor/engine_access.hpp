#pragma once
// How the monitor reaches the sync engine: the engine manager's two ways of sending a request, handed over
// as functions so that the monitor neither owns nor restarts the engine. Registered once in the state
// registry, beside the manager. Both throw the engine client's Failure; one of kind EngineUnreachable means
// the engine did not accept the connection, gave no response or has no recorded port.
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/asio.hpp"
#include "syncthing/engine_read.hpp"
#include "syncthing/rest_client.hpp"

namespace durnavel::syncthing {
class SyncthingManager;
class FolderIdentityRecord;
}  // namespace durnavel::syncthing

namespace durnavel::monitor {

// Cheap to copy; the monitor's coroutines take it by value so that their frames never refer to a caller's
// temporary.
struct EngineAccess {
  // GET that never starts, adopts or restarts the engine.
  syncthing::EngineGet get_if_running;
  // The same GET giving the reply's text, for long replies read without building them.
  syncthing::EngineGetText get_text_if_running;
  // A request that brings the engine back once when it stopped answering (method, path, body).
  std::function<Task<nlohmann::json>(syncthing::Method method, std::string path,
                                     std::optional<nlohmann::json> body)>
      request;
  // How many kept connections to the engine are open now (SyncthingManager::kept_connections); when
  // empty, none are.
  std::function<std::size_t()> kept_connections;
  // The version of the engine's configuration (see SyncthingManager::config_version); without it nothing
  // derived from the configuration is kept between reads.
  std::function<std::uint64_t()> config_version;
  // Where a move of the folder at this place that did not end left the other part of its files (read from
  // the move's journal on disk: blocking); none when no move is under way or ended half-way.
  std::function<std::optional<std::string>(const std::string& folder_path)> moved_files_place;
  // Which folder on disk the companies folder is (in the engine's home); without it nobody checks.
  std::shared_ptr<syncthing::FolderIdentityRecord> identity;
};

// The manager's non-restarting GET and its self-healing request. Start-up registers this beside the
// manager; the monitor and the file commands find the engine through it.
EngineAccess engine_access(std::shared_ptr<syncthing::SyncthingManager> manager);

}  // namespace durnavel::monitor
