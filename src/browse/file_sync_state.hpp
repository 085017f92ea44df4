#pragma once
// The sync state of one listed item as the page shows it, and the classes into which the engine's error
// texts fall.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace durnavel::browse {

enum class ErrorReason { TooLong, InvalidName, Permission, InUse, DiskFull, Other };

struct FileSyncState {
  enum class Kind { Synced, Downloading, Queued, Uploading, WaitingUpload, Conflict, Error, Unknown };
  Kind kind = Kind::Synced;
  ErrorReason reason = ErrorReason::Other;  // meaningful for Error only

  static FileSyncState error(ErrorReason reason) { return {Kind::Error, reason}; }
  bool operator==(const FileSyncState& other) const {
    return kind == other.kind && (kind != Kind::Error || reason == other.reason);
  }
};

std::string_view kind_text(FileSyncState::Kind kind);
std::string_view reason_text(ErrorReason reason);

// {"kind": ...} and, for an error only, "reason" after it.
void to_json(nlohmann::ordered_json& out, const FileSyncState& state);

// The reason class of an engine error text: the text lower-cased in full, then the first class one of
// whose phrases occurs in it. The engine's own "insufficient space" counts as a full disk.
ErrorReason classify_error(std::string_view error_text);

// The state given to items the peer still needs from this device: waiting while the overview is paused
// or offline, uploading otherwise (also when there is no overview to ask).
FileSyncState upload_state_for_overview(std::optional<std::string_view> overview_state);

}  // namespace durnavel::browse
