#include "syncthing/folder_status.hpp"

#include <cmath>

#include "base/percent_encode.hpp"

namespace durnavel::syncthing {

namespace {

// A member that is a non-negative integer, else 0.
std::uint64_t count_member(const Json& object, const char* name) {
  if (!object.is_object()) return 0;
  const auto value = object.find(name);
  if (value == object.end()) return 0;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return 0;
}

std::string mapped_state(bool paused, const Json& status) {
  if (paused) return "paused";
  const auto state = status.is_object() ? status.find("state") : status.end();
  if (state == status.end() || !state->is_string()) return "unknown";
  const auto& text = state->get_ref<const std::string&>();
  if (text == "idle") return "idle";
  if (text == "error") return "error";
  if (text == "scanning" || text == "scan-waiting") return "scanning";
  if (text == "syncing" || text == "sync-waiting" || text == "sync-preparing") return "syncing";
  return "unknown";
}

}  // namespace

nlohmann::ordered_json to_json(const FolderStatus& status) {
  nlohmann::ordered_json json;
  json["state"] = status.state;
  json["completion"] = status.completion;
  json["needBytes"] = status.need_bytes;
  json["globalBytes"] = status.global_bytes;
  json["paused"] = status.paused;
  return json;
}

double completion_percent(std::uint64_t global_bytes, std::uint64_t need_bytes) {
  if (global_bytes == 0) return 100.0;
  const std::uint64_t have = need_bytes <= global_bytes ? global_bytes - need_bytes : 0;
  const double percent = static_cast<double>(have) / static_cast<double>(global_bytes) * 100.0;
  return std::round(percent * 10.0) / 10.0;  // std::round takes halves away from zero
}

FolderStatus folder_status_from(const Json& status, const Json& config) {
  FolderStatus result;
  result.paused = config.is_object() && config.contains("paused") && config["paused"] == true;
  result.global_bytes = count_member(status, "globalBytes");
  result.need_bytes = count_member(status, "needBytes");
  result.state = mapped_state(result.paused, status);
  result.completion = completion_percent(result.global_bytes, result.need_bytes);
  return result;
}

bool connected_in(const Json& connections, const std::string& device_id) {
  if (!connections.is_object()) return false;
  const auto all = connections.find("connections");
  if (all == connections.end() || !all->is_object()) return false;
  const auto device = all->find(device_id);
  if (device == all->end() || !device->is_object()) return false;
  const auto connected = device->find("connected");
  return connected != device->end() && *connected == true;
}

Task<FolderStatus> folder_status(SyncthingManager& st, std::string folder_id) {
  const std::string id = encode_id(folder_id);
  const Json status = co_await st.request_with_restart(Method::Get, "/rest/db/status?folder=" + id);
  Json config;
  try {
    config = co_await st.request_with_restart(Method::Get, "/rest/config/folders/" + id);
  } catch (const std::exception&) {
    // Not knowing the configuration only means not knowing that it is paused.
  }
  co_return folder_status_from(status, config);
}

Task<bool> is_connected_to(SyncthingManager& st, std::string device_id) {
  const Json connections = co_await st.request_with_restart(Method::Get, "/rest/system/connections");
  co_return connected_in(connections, device_id);
}

}  // namespace durnavel::syncthing
