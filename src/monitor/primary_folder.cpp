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

std::optional<PrimaryFolderMemo::Known> PrimaryFolderMemo::get() const {
  std::lock_guard lock(mutex_);
  return known_;
}

void PrimaryFolderMemo::set(std::optional<Known> known) {
  std::lock_guard lock(mutex_);
  known_ = std::move(known);
}

Task<std::optional<PrimaryFolder>> primary_folder(EngineAccess engine, PrimaryFolderMemo* memo) {
  // Taken before the reads: a change made while they run gives a newer version, so what they find is
  // never kept for a configuration they did not see.
  const std::optional<std::uint64_t> version =
      memo && engine.config_version ? std::optional(engine.config_version()) : std::nullopt;
  if (version) {
    if (auto known = memo->get(); known && known->config_version == *version) {
      std::optional<nlohmann::json> folder;
      try {
        folder = co_await engine.get_if_running(paths::folder_config(known->id));
      } catch (const Failure& failure) {
        if (failure.kind() == FailureKind::EngineUnreachable) throw;  // the list could not be read either
      }
      if (folder && folder->is_object() && text_field(*folder, "id") == known->id) {
        co_return parse_primary_folder(*folder, known->my_id);
      }
      memo->set(std::nullopt);  // gone or renamed: read the whole list
    }
  }

  const nlohmann::json folders = co_await engine.get_if_running(std::string(paths::kFolders));
  if (!folders.is_array() || folders.empty()) co_return std::nullopt;
  const nlohmann::json status = co_await engine.get_if_running(std::string(paths::kSystemStatus));
  const std::string my_id = status.is_object() ? text_field(status, "myID") : std::string();
  PrimaryFolder folder = parse_primary_folder(folders.front(), my_id);
  if (version && !folder.id.empty()) memo->set(PrimaryFolderMemo::Known{*version, folder.id, my_id});
  co_return folder;
}

Task<std::optional<PrimaryFolder>> wait_primary_folder(EngineAccess engine, Clock clock) {
  const auto deadline = clock.monotonic() + kPrimaryFolderWait;
  for (;;) {
    try {
      co_return co_await primary_folder(engine);
    } catch (const Failure& failure) {
      if (failure.kind() != FailureKind::EngineUnreachable || clock.monotonic() >= deadline) throw;
    }
    co_await clock.sleep(kPrimaryFolderRetry);
  }
}

}  // namespace durnavel::monitor
