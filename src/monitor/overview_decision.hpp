#pragma once
// The pure part of the overview: reading the engine's answers field by field (a missing or mistyped field
// counts as 0 or false) and deciding the state from them.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/sync_state.hpp"

namespace durnavel::monitor {

// A peer that is not connected shows as connecting this long after start-up, then as offline.
inline constexpr std::chrono::seconds kConnectingGrace{10};

// Items this device still needs: `needTotalItems` when the answer has that key, else `needFiles`.
std::uint64_t to_download_of(const nlohmann::json& folder_status);
// Whether connections.<peer>.connected is true.
bool peer_connected(const nlohmann::json& connections, std::string_view peer);
// Items the peer still needs from this device: `needItems` of the completion.
std::uint64_t to_upload_of(const nlohmann::json& completion);
// Number of entries in `errors`.
std::uint64_t problems_of(const nlohmann::json& folder_errors);
// Why the engine has stopped the whole folder, nullopt while it has not: its state is "error" or it names a
// folder error (a bad ignore list, a missing folder marker). Such a folder syncs nothing, whatever its item
// errors say.
std::optional<StopReason> folder_stopped(const nlohmann::json& folder_status);
// The reason for the engine's words: "folder marker missing …", "folder path missing", "folder path not a
// directory", "insufficient space on disk for database …" or "… insufficient space in folder …" (also the
// system's "no space left on device"), "loading ignores: …"; Other for any other text.
StopReason stop_reason_of(std::string_view engine_error);
// Whether one of the folder's item errors says the disk is full: then every download fails alike.
bool disk_full_in(const nlohmann::json& folder_errors);
// Why the folder syncs nothing, nullopt while it runs: the engine stopped it, or (while the peer is
// connected, when item errors count) its downloads fail on a full disk.
std::optional<StopReason> stop_reason(const nlohmann::json& folder_status,
                                      const nlohmann::json& folder_errors, bool connected);

struct StateInputs {
  bool paused = false;
  bool connected = false;
  bool stopped = false;
  std::uint64_t problems = 0;
  std::uint64_t to_download = 0;
  std::uint64_t to_upload = 0;
  std::chrono::steady_clock::duration since_started{};
};

// The state of a configured folder whose reads succeeded: the first rule that holds of paused, problems
// (a stopped folder, or errors while connected), up to date (connected), syncing (connected), connecting
// (within the grace), offline.
SyncState decide_state(const StateInputs& inputs);
// The problem count shown: a stopped folder is at least one problem.
std::uint64_t problem_count(const StateInputs& inputs);

// What the folder's place holds, looked at by the program itself at each refresh: the engine sees a
// missing marker only at its next scan.
struct PlaceLook {
  bool folder = true;  // the place is a folder
  bool marker = true;  // it holds the engine's marker
};

// How many entries of the engine's index are not at the folder's place. Not `complete` when some could not
// be checked (too many of them, the engine's index unreadable): more may be missing then.
struct MissingCount {
  std::uint64_t missing = 0;
  bool complete = true;
};

struct MarkerVerdict {
  std::optional<StopReason> stopped;  // told at once, whatever the engine says yet
  bool remake = false;                // make the marker again, then ask the engine to scan
  bool rescan = false;                // ask the engine to scan: what stopped it is mended
  std::uint64_t missing = 0;
  std::optional<std::string> moved_to;
};

// What the program does about the folder's place. A paused folder is left alone: a move of its content
// takes the marker away on purpose and makes it again itself. A place without the folder is told as
// missing; one without the marker is stopped, and the marker is made again only when every entry the
// engine's index expects is there: else the engine would tell the office those files were deleted.
// `moved_to` (where a move left the files) is told only with missing files.
MarkerVerdict decide_marker(bool paused, const PlaceLook& place, const MissingCount& count,
                            const std::optional<std::string>& moved_to);

// Whether the engine stopped the folder on its place or its marker (engine_stop is its reason), which it
// looks at again only at its own slow schedule.
bool stopped_on_place(std::optional<StopReason> engine_stop);
// What the program does about a folder the engine holds stopped on its place or its marker while the
// program sees both back. The engine is asked to look again only once every entry its index expects is
// there too: a scan over a place that lacks files tells the office they were deleted. While entries are
// missing they are told; where they could not all be counted the engine's own words stand.
MarkerVerdict decide_mended(const PlaceLook& place, const MissingCount& count);

}  // namespace durnavel::monitor
