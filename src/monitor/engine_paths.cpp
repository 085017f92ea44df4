#include "monitor/engine_paths.hpp"

#include "base/percent_encode.hpp"

namespace durnavel::monitor::paths {

std::string folder_status(std::string_view folder_id) {
  return "/rest/db/status?folder=" + encode_id(folder_id);
}

std::string completion(std::string_view folder_id, std::string_view device_id) {
  return "/rest/db/completion?folder=" + encode_id(folder_id) + "&device=" + encode_id(device_id);
}

std::string folder_errors(std::string_view folder_id) {
  return "/rest/folder/errors?folder=" + encode_id(folder_id);
}

std::string folder_config(std::string_view folder_id) {
  return std::string(kFolders) + "/" + encode_id(folder_id);
}

std::string folder_scan(std::string_view folder_id) { return "/rest/db/scan?folder=" + encode_id(folder_id); }

}  // namespace durnavel::monitor::paths
