#pragma once
// The primary folder: the first folder of the engine's configuration (the companies folder) and its peer,
// the first other device that shares it. Every status and file operation works on this one folder.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

// Reads one element of the folder list; `my_id` is this device's ID (its own entry is never the peer).
PrimaryFolder parse_primary_folder(const nlohmann::json& folder, std::string_view my_id);

// Which folder is the primary one and this device's ID, as last read from a given version of the engine's
// configuration. With it, a read asks for that folder's own configuration instead of the whole list, so
// that a refresh costs the same with one folder or fifty. Shared by refreshes that run side by side.
class PrimaryFolderMemo {
 public:
  struct Known {
    std::uint64_t config_version = 0;
    std::string id;
    std::string my_id;
  };
  std::optional<Known> get() const;
  void set(std::optional<Known> known);

 private:
  mutable std::mutex mutex_;
  std::optional<Known> known_;
};

// Reads the folder list and, when it has a folder, the system status for this device's ID. nullopt: no
// folder configured. Throws the engine client's Failure unchanged. Never starts or restarts the engine.
// With a `memo` that still holds for the engine's configuration, reads the known folder's own
// configuration only; when that read does not give the folder, the whole list is read as above.
Task<std::optional<PrimaryFolder>> primary_folder(EngineAccess engine, PrimaryFolderMemo* memo = nullptr);

inline constexpr std::chrono::seconds kPrimaryFolderWait{15};
inline constexpr std::chrono::milliseconds kPrimaryFolderRetry{250};

// As primary_folder, but while the engine is unreachable it tries again every 250 ms until 15 s after the
// first try, then throws the last failure. Any other failure is thrown after the first try.
Task<std::optional<PrimaryFolder>> wait_primary_folder(EngineAccess engine, Clock clock = Clock{});

}  // namespace durnavel::monitor
