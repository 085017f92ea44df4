#include "syncthing/engine_config.hpp"

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/percent_encode.hpp"
#include "syncthing/folder_root.hpp"

namespace durnavel::syncthing {

namespace {

std::string device_path(const std::string& device_id) {
  return "/rest/config/devices/" + encode_id(device_id);
}
std::string folder_path(const std::string& folder_id) {
  return "/rest/config/folders/" + encode_id(folder_id);
}
std::string ignores_path(const std::string& folder_id) {
  return "/rest/db/ignores?folder=" + encode_id(folder_id);
}

// Single-member bodies, built outside the co_await expressions that send them.
Json member(const char* key, Json value) {
  Json body = Json::object();
  body[key] = std::move(value);
  return body;
}

}  // namespace

std::string my_id_from_status(const Json& status) {
  if (status.is_object()) {
    const auto id = status.find("myID");
    if (id != status.end() && id->is_string()) return id->get<std::string>();
  }
  throw Failure(std::string(kMyIdMissing));
}

Json server_device_body(const std::string& device_id, const std::string& name,
                        std::vector<std::string> addresses) {
  if (addresses.empty()) addresses.push_back("dynamic");
  Json body = Json::object();
  body["addresses"] = std::move(addresses);
  body["deviceID"] = device_id;
  body["introducer"] = true;
  body["name"] = name;
  return body;
}

Json folder_body(const std::string& folder_id, const std::string& label, const std::string& path,
                 const std::string& my_device_id, const std::string& server_device_id) {
  Json body = Json::object();
  body["devices"] = Json::array({member("deviceID", my_device_id), member("deviceID", server_device_id)});
  body["fsWatcherDelayS"] = 1;
  body["id"] = folder_id;
  // The engine then writes what it receives with this program's own modes (the user's alone), not the
  // server's (0644 files, 0755 folders, readable by every account here); documents carry no modes worth
  // keeping, and the server's own are left as they are.
  body["ignorePerms"] = true;
  body["label"] = label;
  body["path"] = path;
  body["type"] = "sendreceive";
  return body;
}

std::vector<std::string> folders_keeping_sender_modes(const Json& folders) {
  std::vector<std::string> ids;
  if (!folders.is_array()) return ids;
  for (const auto& folder : folders) {
    if (!folder.is_object()) continue;
    const auto id = folder.find("id");
    const auto ignore_perms = folder.find("ignorePerms");
    const bool private_modes =
        ignore_perms != folder.end() && ignore_perms->is_boolean() && ignore_perms->get<bool>();
    if (id != folder.end() && id->is_string() && !private_modes) ids.push_back(id->get<std::string>());
  }
  return ids;
}

std::vector<std::string> ignores_from_reply(const Json& reply) {
  std::vector<std::string> patterns;
  if (!reply.is_object()) return patterns;
  const auto ignore = reply.find("ignore");
  if (ignore == reply.end() || !ignore->is_array()) return patterns;
  for (const auto& item : *ignore) {
    if (item.is_string()) patterns.push_back(item.get<std::string>());
  }
  return patterns;
}

std::optional<std::string> ignores_error(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto error = reply.find("error");
  if (error == reply.end() || !error->is_string() || error->get<std::string>().empty()) return std::nullopt;
  return error->get<std::string>();
}

Task<std::string> my_id(SyncthingManager& st) {
  const Json status = co_await st.request_with_restart(Method::Get, "/rest/system/status");
  co_return my_id_from_status(status);
}

Task<void> set_device_name(SyncthingManager& st, std::string name) {
  const std::string id = co_await my_id(st);
  Json body = member("name", std::move(name));
  co_await st.request_with_restart(Method::Patch, device_path(id), std::move(body));
}

Task<void> add_server_device(SyncthingManager& st, std::string device_id, std::string name,
                             std::vector<std::string> addresses) {
  Json body = server_device_body(device_id, name, std::move(addresses));
  co_await st.request_with_restart(Method::Put, device_path(device_id), std::move(body));
}

Task<void> upsert_folder(SyncthingManager& st, std::string folder_id, std::string label, std::string path,
                         std::string server_device_id) {
  prepare_folder_root(path, OpenFolder::Close);
  const std::string mine = co_await my_id(st);
  Json body = folder_body(folder_id, label, path, mine, server_device_id);
  co_await st.request_with_restart(Method::Put, folder_path(folder_id), std::move(body));
}

Task<void> remove_folder(SyncthingManager& st, std::string folder_id) {
  co_await st.request_with_restart(Method::Delete, folder_path(folder_id));
}

Task<void> set_folder_paused(SyncthingManager& st, std::string folder_id, bool paused) {
  Json body = member("paused", paused);
  co_await st.request_with_restart(Method::Patch, folder_path(folder_id), std::move(body));
}

Task<void> set_folder_path(SyncthingManager& st, std::string folder_id, std::string path) {
  prepare_folder_root(path);
  Json body = member("path", std::move(path));
  co_await st.request_with_restart(Method::Patch, folder_path(folder_id), std::move(body));
}

Task<void> keep_received_files_private(SyncthingManager& st) {
  try {
    const Json folders = co_await st.request_with_restart(Method::Get, "/rest/config/folders");
    for (const auto& id : folders_keeping_sender_modes(folders)) {
      Json body = member("ignorePerms", true);
      co_await st.request_with_restart(Method::Patch, folder_path(id), std::move(body));
      log::info(log::target::syncthing, "folder {}: received files now keep this account's modes", id);
    }
  } catch (const std::exception& failure) {
    log::warn(log::target::syncthing, "cannot keep received files private: {}", failure.what());
  }
}

Task<std::vector<std::string>> get_ignores(SyncthingManager& st, std::string folder_id) {
  const Json reply = co_await st.request_with_restart(Method::Get, ignores_path(folder_id));
  co_return ignores_from_reply(reply);
}

Task<void> set_ignores(SyncthingManager& st, std::string folder_id, std::vector<std::string> patterns) {
  Json body = member("ignore", std::move(patterns));
  const Json reply = co_await st.request_with_restart(Method::Post, ignores_path(folder_id), std::move(body));
  if (auto error = ignores_error(reply))
    throw Failure(std::string(kIgnoresRefused) + *error, FailureKind::IgnoresRefused);
}

}  // namespace durnavel::syncthing
