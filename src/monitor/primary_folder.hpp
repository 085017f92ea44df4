#pragma once
// The primary folder: the first folder of the engine's configuration (the companies folder) and its peer,
// the office's server. Every status and file operation works on this one folder.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/asio.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/monitor_clock.hpp"

namespace durnavel::monitor {

struct PrimaryFolder {
  std::string id;
  std::string path;
  std::optional<std::string> peer;
  bool paused = false;

  bool operator==(const PrimaryFolder&) const = default;
};

// The devices of the folder's `devices` list other than `my_id`, in the list's order (entries without a
// `deviceID` text are skipped).
std::vector<std::string> other_devices(const nlohmann::json& folder, std::string_view my_id);

// The office's servers among the engine's devices (`/rest/config/devices`): the set-up adds the server as
// this computer's introducer, and the engine adds the office's other computers that share the folder with
// `introducedBy` naming it. So a server is an introducer that no other device introduced.
std::vector<std::string> server_devices(const nlohmann::json& devices);

// The peer among `others` (other_devices' order): the first that is one of `servers`; when none is (or
// nothing is known of them), the first of `others`. The engine keeps a folder's devices in ID order, so
// the first other device is the server only while the office has one computer.
std::optional<std::string> choose_peer(const std::vector<std::string>& others,
                                       const std::vector<std::string>& servers);

// Reads one element of the folder list; `my_id` is this device's ID (its own entry is never the peer),
// `servers` as server_devices gives them.
PrimaryFolder parse_primary_folder(const nlohmann::json& folder, std::string_view my_id,
                                   const std::vector<std::string>& servers = {});

// Which folder is the primary one and this device's ID, as last read from a given version of the engine's
// configuration. With it, a read asks for that folder's own configuration instead of the whole list, so
// that a refresh costs the same with one folder or fifty. Shared by refreshes that run side by side.
class PrimaryFolderMemo {
 public:
  struct Known {
    std::uint64_t config_version = 0;
    std::string id;
    std::string my_id;
    std::optional<std::vector<std::string>> servers;  // nullopt: not read (the folder had one other device)
  };
  std::optional<Known> get() const;
  void set(std::optional<Known> known);

 private:
  mutable std::mutex mutex_;
  std::optional<Known> known_;
};

// Reads the folder list and, when it has a folder, the system status for this device's ID, and the
// device list when the folder has more than one other device (to tell the server from the office's other
// computers; a failed read of it leaves the first other device as the peer). nullopt: no folder
// configured. Throws the engine client's Failure unchanged. Never starts or restarts the engine.
// With a `memo` that still holds for the engine's configuration, reads the known folder's own
// configuration only; when that read does not give the folder, the whole list is read as above.
Task<std::optional<PrimaryFolder>> primary_folder(EngineAccess engine, PrimaryFolderMemo* memo = nullptr);

inline constexpr std::chrono::seconds kPrimaryFolderWait{15};
inline constexpr std::chrono::milliseconds kPrimaryFolderRetry{250};

// As primary_folder, but while the engine is unreachable it tries again every 250 ms until 15 s after the
// first try, then throws the last failure. Any other failure is thrown after the first try. A `memo` serves
// as in primary_folder.
Task<std::optional<PrimaryFolder>> wait_primary_folder(EngineAccess engine, Clock clock = Clock{},
                                                       PrimaryFolderMemo* memo = nullptr);

}  // namespace durnavel::monitor
