#pragma once
// The status of one engine folder as the page gets it, and whether a device is connected.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {

struct FolderStatus {
  std::string state;        // idle, scanning, syncing, error, paused or unknown
  double completion = 100;  // percent of the folder's bytes present here, one decimal
  std::uint64_t need_bytes = 0;
  std::uint64_t global_bytes = 0;
  bool paused = false;
};

// {state, completion, needBytes, globalBytes, paused}, in this order.
nlohmann::ordered_json to_json(const FolderStatus& status);

// From the engine's folder status and the folder's configuration (null when it could not be read).
FolderStatus folder_status_from(const Json& status, const Json& config);
// 100 for an empty folder; else have/global as a percentage rounded to one decimal, halves away from zero.
double completion_percent(std::uint64_t global_bytes, std::uint64_t need_bytes);
// True when the connections reply lists `device_id` with `connected` true.
bool connected_in(const Json& connections, const std::string& device_id);

// Throws the status request's failure ("syncthing returned 404 Not Found" for an unknown folder); a
// configuration that cannot be read only means "not paused".
Task<FolderStatus> folder_status(SyncthingManager& st, std::string folder_id);
Task<bool> is_connected_to(SyncthingManager& st, std::string device_id);

}  // namespace durnavel::syncthing
