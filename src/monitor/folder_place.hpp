#pragma once
// The companies folder's place as the program itself sees it at each refresh, not only at the engine's
// next scan: whether it still holds the engine's marker and, once it does not, how many of the entries the
// engine's index expects are missing there. The marker is made again only when nothing is missing: made
// over a place that lacks files, it lets the engine tell the office those files were deleted.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/asio.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/overview_decision.hpp"
#include "monitor/primary_folder.hpp"

namespace durnavel::monitor {

// Runs blocking work off the calling thread (the runtime's blocking pool) and resumes the caller after it.
using Blocking = std::function<Task<void>(std::function<void()> work)>;

// Entries looked at on disk in one count: a bigger index is counted in part, as incomplete.
inline constexpr std::size_t kMissingCheckLimit = 100'000;
// Absent entries asked of the engine one by one, to leave out those this computer never had (ignored, not
// yet arrived). More than this are all counted.
inline constexpr std::size_t kMissingConfirmLimit = 32;

// One stat of the marker; a second of the place only when the marker is not there. Blocking.
PlaceLook look_at_place(const std::filesystem::path& place);

// The entries of the engine's global tree (the reply of /rest/db/browse without levels) not found at
// `place`, as folder-relative paths: below an absent folder nothing more is looked at. At most `limit`
// entries are looked at or taken as absent; beyond them the result is not complete. Blocking.
struct AbsentEntries {
  std::vector<std::string> files;  // files and links
  std::vector<std::string> dirs;
  bool complete = true;
};
AbsentEntries absent_entries(const nlohmann::json& tree, const std::filesystem::path& place,
                             std::size_t limit = kMissingCheckLimit);

// Counts the entries of the folder's index missing at its place: the files, or the folders when only
// folders are missing. Never fails: what cannot be read leaves the count incomplete.
Task<MissingCount> count_missing(EngineAccess engine, PrimaryFolder folder, Blocking blocking);

// Looks at a running folder's place and decides (decide_marker). When the marker is to be made again, it
// is made only while the engine's configuration is still at `config_version` (read before the folder was
// seen running: a move pauses the folder first, which changes it), and the engine is then asked to scan;
// the verdict then stops nothing. When the configuration changed, or nothing tells its version, the
// verdict is empty: the next refresh looks again.
Task<MarkerVerdict> check_place(EngineAccess engine, PrimaryFolder folder, Blocking blocking,
                                std::optional<std::uint64_t> config_version,
                                std::optional<std::string> moved_to);

// For a running folder the engine holds stopped on its place or its marker (`engine_stop`): looks at the
// place and decides (decide_mended). When it is whole again the engine is asked to scan, as the user's
// "check again" does (a scan checks the folder first and clears the stop), and the verdict says so
// (`rescan`): the folder's status is to be read again. Without such a stop nothing is looked at.
Task<MarkerVerdict> check_mended_place(EngineAccess engine, PrimaryFolder folder, Blocking blocking,
                                       std::optional<StopReason> engine_stop);

}  // namespace durnavel::monitor
