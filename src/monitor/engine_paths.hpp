#pragma once
// The engine's REST paths that the monitor reads and writes, with identifiers percent-encoded.
#include <string>
#include <string_view>

namespace durnavel::monitor::paths {

inline constexpr std::string_view kFolders = "/rest/config/folders";
inline constexpr std::string_view kDevices = "/rest/config/devices";
inline constexpr std::string_view kSystemStatus = "/rest/system/status";
inline constexpr std::string_view kConnections = "/rest/system/connections";

std::string folder_status(std::string_view folder_id);
std::string completion(std::string_view folder_id, std::string_view device_id);
std::string folder_errors(std::string_view folder_id);
std::string folder_config(std::string_view folder_id);
std::string folder_scan(std::string_view folder_id);

}  // namespace durnavel::monitor::paths
