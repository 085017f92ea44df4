#include "browse/file_sync_state.hpp"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/unicode_text.hpp"

namespace durnavel::browse {

std::string_view kind_text(FileSyncState::Kind kind) {
  switch (kind) {
    case FileSyncState::Kind::Synced:
      return "synced";
    case FileSyncState::Kind::Downloading:
      return "downloading";
    case FileSyncState::Kind::Queued:
      return "queued";
    case FileSyncState::Kind::Uploading:
      return "uploading";
    case FileSyncState::Kind::WaitingUpload:
      return "waitingUpload";
    case FileSyncState::Kind::Conflict:
      return "conflict";
    case FileSyncState::Kind::Error:
      return "error";
    case FileSyncState::Kind::Unknown:
      return "unknown";
  }
  return "unknown";
}

std::string_view reason_text(ErrorReason reason) {
  switch (reason) {
    case ErrorReason::TooLong:
      return "tooLong";
    case ErrorReason::InvalidName:
      return "invalidName";
    case ErrorReason::Permission:
      return "permission";
    case ErrorReason::InUse:
      return "inUse";
    case ErrorReason::DiskFull:
      return "diskFull";
    case ErrorReason::Other:
      return "other";
  }
  return "other";
}

void to_json(nlohmann::ordered_json& out, const FileSyncState& state) {
  out = nlohmann::ordered_json::object();
  out["kind"] = kind_text(state.kind);
  if (state.kind == FileSyncState::Kind::Error) out["reason"] = reason_text(state.reason);
}

ErrorReason classify_error(std::string_view error_text) {
  struct Class {
    ErrorReason reason;
    std::initializer_list<std::string_view> phrases;
  };
  static const std::array<Class, 5> classes{{
      {ErrorReason::TooLong, {"name too long", "too long"}},
      {ErrorReason::InvalidName, {"invalid", "not allowed", "reserved", "not in utf8 encoding"}},
      {ErrorReason::Permission, {"permission denied", "access is denied", "operation not permitted"}},
      {ErrorReason::InUse, {"used by another process", "being used", "locked"}},
      {ErrorReason::DiskFull, {"no space", "not enough space", "disk full", "insufficient space"}},
  }};
  const std::string lowered = unicode::to_lower(error_text);
  for (const auto& entry : classes) {
    for (std::string_view phrase : entry.phrases) {
      if (lowered.find(phrase) != std::string::npos) return entry.reason;
    }
  }
  return ErrorReason::Other;
}

FileSyncState upload_state_for_overview(std::optional<std::string_view> overview_state) {
  if (overview_state && (*overview_state == "paused" || *overview_state == "offline")) {
    return {FileSyncState::Kind::WaitingUpload};
  }
  return {FileSyncState::Kind::Uploading};
}

}  // namespace durnavel::browse
