#pragma once
// What the page configures in the engine: this device's identity and name, the office's server device, the
// companies folder (create or replace, remove, pause), and its ignore patterns. Each operation is one
// self-healing REST call (upsert_folder and set_device_name read the device ID first, upsert_folder the
// folder's present place too); identifiers are percent-encoded where they go into the path or query. A
// change of the folder's place, which moves its content, is location_change's.
#include <optional>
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
// Creates or replaces the folder. A folder already configured elsewhere is removed first (its index goes
// with it); one configured at the same place keeps its index.
Task<void> upsert_folder(SyncthingManager& st, std::string folder_id, std::string label, std::string path,
                         std::string server_device_id);
Task<void> remove_folder(SyncthingManager& st, std::string folder_id);
Task<void> set_folder_paused(SyncthingManager& st, std::string folder_id, bool paused);
// The folder's path in the engine's configuration; none when the engine has no such folder.
Task<std::optional<std::string>> configured_path(SyncthingManager& st, const std::string& folder_id);
// The engine's REST paths of one folder's configuration and of its ignore list.
std::string folder_config_path(const std::string& folder_id);
std::string folder_ignores_path(const std::string& folder_id);
// Folders set up before the engine was told to keep received files private get that setting now (once:
// the ones that have it are left alone). Never fails: a refusal is logged.
Task<void> keep_received_files_private(SyncthingManager& st);
// Folders an earlier version left open to other accounts are closed (close_left_open), off the runtime's
// threads. Answers the paths it closed. Never fails: a folder list that cannot be read is logged.
Task<std::vector<std::string>> close_folders_left_open(SyncthingManager& st, Runtime& runtime);
Task<std::vector<std::string>> get_ignores(SyncthingManager& st, std::string folder_id);
// The engine's own words when it cannot read the folder's ignore file as it stands on disk (a line it
// refuses, a file an "#include" names that is missing); none when it reads it.
Task<std::optional<std::string>> get_ignores_error(SyncthingManager& st, std::string folder_id);
// When the engine reports the list as one it cannot read, the list it had before is written back and a
// failure of kind IgnoresRefused is thrown: the engine's own words, and as its item the first pattern the
// engine names (empty when it names none of `patterns`, as for a file an "#include" line names).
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
// The path of a folder as the engine's configuration gives it; none when it gives no text.
std::optional<std::string> folder_path_of(const Json& folder);
// Whether two folder paths name the same place, written with or without a trailing "/" or "." parts.
bool same_place(const std::string& a, const std::string& b);
// The pattern of `patterns` that the engine's error text names as invalid, as the page sent it; else empty.
std::string refused_pattern(std::string_view error, const std::vector<std::string>& patterns);

// A pattern list the engine cannot read: `set_ignores` fails with this beginning and the engine's own words,
// for the log; the page tells it in its own language, from the failure's kind and item.
inline constexpr std::string_view kIgnoresRefused = "syncthing refused the ignore patterns: ";

}  // namespace durnavel::syncthing
