#include "monitor/primary_folder.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "monitor/engine_paths.hpp"

namespace durnavel::monitor {

namespace {

std::string text_field(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::vector<std::string> other_devices(const nlohmann::json& folder, std::string_view my_id) {
  std::vector<std::string> others;
  if (!folder.is_object()) return others;
  auto devices = folder.find("devices");
  if (devices == folder.end() || !devices->is_array()) return others;
  for (const auto& device : *devices) {
    if (!device.is_object()) continue;
    auto id = device.find("deviceID");
    if (id == device.end() || !id->is_string()) continue;
    if (id->get_ref<const std::string&>() != my_id) others.push_back(id->get<std::string>());
  }
  return others;
}

std::vector<std::string> server_devices(const nlohmann::json& devices) {
  std::vector<std::string> servers;
  if (!devices.is_array()) return servers;
  for (const auto& device : devices) {
    if (!device.is_object()) continue;
    auto introducer = device.find("introducer");
    if (introducer == device.end() || !introducer->is_boolean() || !introducer->get<bool>()) continue;
    if (!text_field(device, "introducedBy").empty()) continue;
    if (auto id = text_field(device, "deviceID"); !id.empty()) servers.push_back(std::move(id));
  }
  return servers;
}

std::optional<std::string> choose_peer(const std::vector<std::string>& others,
                                       const std::vector<std::string>& servers) {
  for (const auto& other : others) {
    if (std::find(servers.begin(), servers.end(), other) != servers.end()) return other;
  }
  if (others.empty()) return std::nullopt;
  return others.front();
}

PrimaryFolder parse_primary_folder(const nlohmann::json& folder, std::string_view my_id,
                                   const std::vector<std::string>& servers) {
  PrimaryFolder result;
  if (!folder.is_object()) return result;
  result.id = text_field(folder, "id");
  result.path = text_field(folder, "path");
  auto paused = folder.find("paused");
  result.paused = paused != folder.end() && paused->is_boolean() && paused->get<bool>();
  result.peer = choose_peer(other_devices(folder, my_id), servers);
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

namespace {

// The office's servers, read only when the folder has more than one other device to choose from: with one,
// that one is the peer whatever they are. nullopt when not read, or when the read failed.
Task<std::optional<std::vector<std::string>>> servers_for(EngineAccess& engine, const nlohmann::json& folder,
                                                          std::string_view my_id) {
  if (other_devices(folder, my_id).size() < 2) co_return std::nullopt;
  auto devices = co_await syncthing::read_or_nothing(engine.get_if_running, std::string(paths::kDevices));
  if (!devices) co_return std::nullopt;
  co_return server_devices(*devices);
}

}  // namespace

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
        // The office's other computers join the folder as the server introduces them: the servers are
        // read once the folder has them.
        if (!known->servers) {
          known->servers = co_await servers_for(engine, *folder, known->my_id);
          if (known->servers) memo->set(*known);
        }
        co_return parse_primary_folder(*folder, known->my_id,
                                       known->servers.value_or(std::vector<std::string>{}));
      }
      memo->set(std::nullopt);  // gone or renamed: read the whole list
    }
  }

  const nlohmann::json folders = co_await engine.get_if_running(std::string(paths::kFolders));
  if (!folders.is_array() || folders.empty()) co_return std::nullopt;
  const nlohmann::json status = co_await engine.get_if_running(std::string(paths::kSystemStatus));
  const std::string my_id = status.is_object() ? text_field(status, "myID") : std::string();
  const nlohmann::json& first = folders.front();
  auto servers = co_await servers_for(engine, first, my_id);
  PrimaryFolder folder = parse_primary_folder(first, my_id, servers.value_or(std::vector<std::string>{}));
  if (version && !folder.id.empty())
    memo->set(PrimaryFolderMemo::Known{*version, folder.id, my_id, std::move(servers)});
  co_return folder;
}

Task<std::optional<PrimaryFolder>> wait_primary_folder(EngineAccess engine, Clock clock,
                                                       PrimaryFolderMemo* memo) {
  const auto deadline = clock.monotonic() + kPrimaryFolderWait;
  for (;;) {
    try {
      co_return co_await primary_folder(engine, memo);
    } catch (const Failure& failure) {
      if (failure.kind() != FailureKind::EngineUnreachable || clock.monotonic() >= deadline) throw;
    }
    co_await clock.sleep(kPrimaryFolderRetry);
  }
}

}  // namespace durnavel::monitor
