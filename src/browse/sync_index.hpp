#pragma once
// A snapshot of what the engine still has to do for the companies folder, taken at the start of one
// listing: items to download (now or later), items the peer still needs from this device, and items with
// synchronisation errors, all keyed by folder-relative key (normalize_rel_path).
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "browse/file_sync_state.hpp"
#include "syncthing/engine_read.hpp"

namespace durnavel::browse {

// One page of the engine's lists; a full page means the snapshot may miss items.
inline constexpr std::size_t kSyncIndexPageSize = 2000;

struct SyncIndex {
  std::unordered_set<std::string> downloading;  // need list "progress"
  std::unordered_set<std::string> queued;       // need list "queued" and "rest"
  std::unordered_set<std::string> dirs;         // need-list items typed as directories
  std::unordered_set<std::string> upload;       // the peer's remote need list "files"
  std::unordered_map<std::string, ErrorReason> errors;
  bool incomplete = false;
};

// The reads of a sync index: the need list, the peer's remote need list and the folder's errors.
inline constexpr std::size_t kSyncIndexReads = 3;

// How many of the sync index's reads go side by side when `kept_connections` idle connections to the
// engine are open and the listings already under way hold `claimed` readers: one per open connection not
// claimed, at least one, at most kSyncIndexReads. A read beyond them would open a new connection; the
// kept ones stay open between an idle screen's listings (RestConnections).
std::size_t sync_index_readers(std::size_t kept_connections, std::size_t claimed = 0);

// Reads the need list, the peer's remote need list (only with a peer) and the folder's errors, up to
// `readers` of them side by side, as texts (the need lists are long). Never fails: a failed need read
// marks the index incomplete, other failed reads leave their part empty.
Task<SyncIndex> build_sync_index(const syncthing::EngineGetText& get_text, const std::string& folder_id,
                                 const std::optional<std::string>& peer,
                                 std::size_t readers = kSyncIndexReads);

// The texts of the three replies, as build_sync_index read them; nullopt where the read failed (or, for
// the remote need list, was not made). A text that is not JSON counts as a failed read.
struct SyncIndexReplies {
  std::optional<std::string> need;
  std::optional<std::string> remote_need;
  std::optional<std::string> errors;
};

// The index those replies give: a need list that failed or came back with a full page of usable items
// (kSyncIndexPageSize), or a remote need list with a full page, leaves it incomplete.
SyncIndex sync_index_from(const SyncIndexReplies& replies);

// The state of a file by its exact key, or nullopt when the index knows nothing of it.
std::optional<FileSyncState> file_state(const SyncIndex& index, const std::string& key,
                                        const FileSyncState& upload_state);

// The state of a directory from what lies strictly below it.
FileSyncState dir_state(const SyncIndex& index, std::string_view dir_path, const FileSyncState& upload_state);

}  // namespace durnavel::browse
