#pragma once
// The synchronisation summary that the page and the tray show.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "monitor/sync_state.hpp"

namespace durnavel::monitor {

struct SyncOverview {
  SyncState state = SyncState::Starting;
  std::uint64_t to_download = 0;
  std::uint64_t to_upload = 0;
  std::uint64_t problems = 0;
  std::optional<std::string> current_file;
  std::optional<std::string> folder_path;
  std::optional<std::string> folder_id;
  std::uint64_t checked_at = 0;       // ms since the Unix epoch; 0 before the first refresh
  std::optional<StopReason> stopped;  // set when the state is problems because the engine stopped the folder
  // With a missing marker or folder: how many of the engine's entries are not at the folder's place, and
  // where a move left them when one did.
  std::uint64_t missing = 0;
  std::optional<std::string> moved_to;

  bool operator==(const SyncOverview&) const = default;
};

// The page's form, keys in this order: state, toDownload, toUpload, problems, currentFile, folderPath,
// folderId, checkedAt, stopped (null or the reason's text), missing, movedTo (null or the place).
nlohmann::ordered_json to_json(const SyncOverview& overview);

// The page tells the minutes since the last check: an overview that changed nothing else reaches it only
// once the check time it holds is this old, well within a minute at any event poll's hold. Each such
// overview would otherwise wake the page for nothing it draws.
inline constexpr std::uint64_t kCheckTimeToldAfterMs = 30'000;

// Whether the page hears of `next` after `told`, the last overview it heard of (none yet): anything but the
// check time differs, or the check time has aged kCheckTimeToldAfterMs or gone back (the clock was set
// back).
bool page_hears(const SyncOverview& next, const std::optional<SyncOverview>& told);

// What the tray shows depends on these only; a change in any of them rewrites the tray.
bool tray_differs(const SyncOverview& a, const SyncOverview& b);

}  // namespace durnavel::monitor
