#include "monitor/primary_folder.hpp"

#include "base/failure.hpp"
#include "monitor/engine_paths.hpp"

namespace durnavel::monitor {

namespace {

std::string text_field(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

PrimaryFolder parse_primary_folder(const nlohmann::json& folder, std::string_view my_id) {
  PrimaryFolder result;
  if (!folder.is_object()) return result;
  result.id = text_field(folder, "id");
  result.path = text_field(folder, "path");
  auto paused = folder.find("paused");
  result.paused = paused != folder.end() && paused->is_boolean() && paused->get<bool>();
  auto devices = folder.find("devices");
  if (devices != folder.end() && devices->is_array()) {
    for (const auto& device : *devices) {
      if (!device.is_object()) continue;
      auto id = device.find("deviceID");
      if (id == device.end() || !id->is_string()) continue;
      if (id->get_ref<const std::string&>() != my_id) {
        result.peer = id->get<std::string>();
        break;
      }
    }
  }
  return result;
}

Task<std::optional<PrimaryFolder>> primary_folder(EngineAccess engine) {
  const nlohmann::json folders = co_await engine.get_if_running(std::string(paths::kFolders));
  if (!folders.is_array() || folders.empty()) co_return std::nullopt;
  const nlohmann::json status = co_await engine.get_if_running(std::string(paths::kSystemStatus));
  const std::string my_id = status.is_object() ? text_field(status, "myID") : std::string();
  co_return parse_primary_folder(folders.front(), my_id);
}

Task<std::optional<PrimaryFolder>> wait_primary_folder(EngineAccess engine, Clock clock) {
  const auto deadline = clock.monotonic() + kPrimaryFolderWait;
  for (;;) {
    try {
      co_return co_await primary_folder(engine);
    } catch (const Failure& failure) {
      if (!is_unreachable(failure.text()) || clock.monotonic() >= deadline) throw;
    }
    co_await clock.sleep(kPrimaryFolderRetry);
  }
}

}  // namespace durnavel::monitor
