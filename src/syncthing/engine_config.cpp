#include "syncthing/engine_config.hpp"

#include <exception>
#include <filesystem>
#include <optional>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/percent_encode.hpp"
#include "base/unicode_text.hpp"
#include "syncthing/folder_identity.hpp"
#include "syncthing/folder_location.hpp"
#include "syncthing/folder_root.hpp"

namespace durnavel::syncthing {

namespace {

std::string device_path(const std::string& device_id) {
  return "/rest/config/devices/" + encode_id(device_id);
}
std::string folder_path(const std::string& folder_id) { return folder_config_path(folder_id); }
std::string ignores_path(const std::string& folder_id) { return folder_ignores_path(folder_id); }

}  // namespace

std::string folder_config_path(const std::string& folder_id) {
  return "/rest/config/folders/" + encode_id(folder_id);
}
std::string folder_ignores_path(const std::string& folder_id) {
  return "/rest/db/ignores?folder=" + encode_id(folder_id);
}

Task<std::optional<std::string>> configured_path(SyncthingManager& st, const std::string& folder_id) {
  bool missing = false;
  Json folder;
  try {
    folder = co_await st.request_with_restart(Method::Get, folder_path(folder_id));
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::NotFound) throw;
    missing = true;
  }
  if (missing) co_return std::nullopt;
  co_return folder_path_of(folder);
}

namespace {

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

std::optional<std::string> folder_path_of(const Json& folder) {
  if (!folder.is_object()) return std::nullopt;
  const auto path = folder.find("path");
  if (path == folder.end() || !path->is_string()) return std::nullopt;
  return path->get<std::string>();
}

bool same_place(const std::string& a, const std::string& b) {
  const auto normal = [](const std::string& p) {
    auto path = std::filesystem::path(p).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
  };
  return normal(a) == normal(b);
}

namespace {

// A pattern as the engine quotes it in its errors, for the texts it leaves unescaped (printable ones).
std::string engine_quoted(std::string_view pattern) {
  std::string text = "\"";
  for (const char c : pattern) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

}  // namespace

std::string refused_pattern(std::string_view error, const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    // The engine reads each line without its surrounding white space, and reports a line that names a
    // folder with the ending it adds to match the folder's content.
    const std::string line = unicode::clean_file_text(pattern).value_or(pattern);
    if (line.empty()) continue;
    const std::string variants[] = {line, line + "/**", line + "**"};
    for (const auto& variant : variants) {
      if (error.find("invalid pattern " + engine_quoted(variant) + " in ignore file") !=
          std::string_view::npos)
        return pattern;
    }
  }
  return {};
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
  prepare_folder_root(path);
  const std::string mine = co_await my_id(st);
  // The engine's index of a folder describes the files where the folder was. Set up again in the same
  // place, the folder keeps it: a new index would give files nobody touched new versions, announced to the
  // office and to every computer of it as changes. Set up somewhere else, the folder is removed first, so
  // that the index of the old place is not taken for the files of the new one.
  const auto current = co_await configured_path(st, folder_id);
  if (current && !same_place(*current, path))
    co_await st.request_with_restart(Method::Delete, folder_path(folder_id));
  Json body = folder_body(folder_id, label, path, mine, server_device_id);
  co_await st.request_with_restart(Method::Put, folder_path(folder_id), std::move(body));
  // The folder set up there, so that another put in its place later is told from it.
  FolderIdentityRecord(st.home()).record(path);
}

Task<void> remove_folder(SyncthingManager& st, std::string folder_id) {
  co_await st.request_with_restart(Method::Delete, folder_path(folder_id));
}

Task<void> set_folder_paused(SyncthingManager& st, std::string folder_id, bool paused) {
  Json body = member("paused", paused);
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

Task<std::vector<std::string>> close_folders_left_open(SyncthingManager& st, Runtime& runtime) {
  std::vector<std::string> paths;
  try {
    const Json folders = co_await st.request_with_restart(Method::Get, "/rest/config/folders");
    for (const auto& folder : folders.is_array() ? folders : Json::array()) {
      if (auto path = folder_path_of(folder)) paths.push_back(std::move(*path));
    }
  } catch (const std::exception& failure) {
    log::warn(log::target::syncthing, "cannot check whether the folders are closed to others: {}",
              failure.what());
  }
  auto close = [paths = std::move(paths)] {
    std::vector<std::string> closed;
    for (const auto& path : paths) {
      if (close_left_open(path)) closed.push_back(path);
    }
    return closed;
  };
  // (Through a local and with no early co_return, as GCC 12 needs.)
  auto closed = co_await runtime.run_blocking(std::move(close));
  co_return closed;
}

Task<std::vector<std::string>> get_ignores(SyncthingManager& st, std::string folder_id) {
  const Json reply = co_await st.request_with_restart(Method::Get, ignores_path(folder_id));
  co_return ignores_from_reply(reply);
}

// The engine writes a list before it reads it, and stops the folder on one it cannot read. The list in
// effect is read first and written back on a refusal, so the folder keeps the list it had and keeps syncing.
// The engine's own grammar decides what is refused: no check of ours could follow it exactly.
Task<std::optional<std::string>> get_ignores_error(SyncthingManager& st, std::string folder_id) {
  const Json reply = co_await st.request_with_restart(Method::Get, ignores_path(folder_id));
  co_return ignores_error(reply);
}

Task<void> set_ignores(SyncthingManager& st, std::string folder_id, std::vector<std::string> patterns) {
  const Json before = co_await st.request_with_restart(Method::Get, ignores_path(folder_id));
  Json body = member("ignore", patterns);
  const Json reply = co_await st.request_with_restart(Method::Post, ignores_path(folder_id), std::move(body));
  const auto error = ignores_error(reply);
  if (!error) co_return;
  Json previous = member("ignore", ignores_from_reply(before));
  co_await st.request_with_restart(Method::Post, ignores_path(folder_id), std::move(previous));
  throw Failure(std::string(kIgnoresRefused) + *error, FailureKind::IgnoresRefused,
                refused_pattern(*error, patterns));
}

}  // namespace durnavel::syncthing
