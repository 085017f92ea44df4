#pragma once
// What the page configures in the engine: this device's identity and name, the office's server device, the
// companies folder (create or replace, remove, pause, move), and its ignore patterns. Each operation is one
// self-healing REST call (upsert_folder and set_device_name read the device ID first); identifiers are
// percent-encoded where they go into the path or query.
#include <string>
#include <string_view>
#include <vector>

#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {

inline constexpr std::string_view kMyIdMissing = "myID missing from system status";

// This device's ID, the text `myID` of the system status. Throws "myID missing from system status" when
// the status has no text there.
Task<std::string> my_id(SyncthingManager& st);
Task<void> set_device_name(SyncthingManager& st, std::string name);
Task<void> add_server_device(SyncthingManager& st, std::string device_id, std::string name,
                             std::vector<std::string> addresses);
Task<void> upsert_folder(SyncthingManager& st, std::string folder_id, std::string label, std::string path,
                         std::string server_device_id);
Task<void> remove_folder(SyncthingManager& st, std::string folder_id);
Task<void> set_folder_paused(SyncthingManager& st, std::string folder_id, bool paused);
Task<void> set_folder_path(SyncthingManager& st, std::string folder_id, std::string path);
// Folders set up before the engine was told to keep received files private get that setting now (once:
// the ones that have it are left alone). Never fails: a refusal is logged.
Task<void> keep_received_files_private(SyncthingManager& st);
Task<std::vector<std::string>> get_ignores(SyncthingManager& st, std::string folder_id);
// Throws the engine's own error text when it took the patterns but reports them as invalid (it then stops
// syncing the folder).
Task<void> set_ignores(SyncthingManager& st, std::string folder_id, std::vector<std::string> patterns);

// The request bodies and reply readings, pure.
std::string my_id_from_status(const Json& status);  // throws kMyIdMissing
Json server_device_body(const std::string& device_id, const std::string& name,
                        std::vector<std::string> addresses);
Json folder_body(const std::string& folder_id, const std::string& label, const std::string& path,
                 const std::string& my_device_id, const std::string& server_device_id);
std::vector<std::string> ignores_from_reply(const Json& reply);
// The folders of a folder list (the engine's configuration) that would write received files with the
// sender's modes.
std::vector<std::string> folders_keeping_sender_modes(const Json& folders);
std::optional<std::string> ignores_error(const Json& reply);

// The engine keeps a pattern list it cannot read and stops the folder; `set_ignores` then fails with this
// beginning and the engine's own words, which the page shows in its own language.
inline constexpr std::string_view kIgnoresRefused = "syncthing refused the ignore patterns: ";

}  // namespace durnavel::syncthing
