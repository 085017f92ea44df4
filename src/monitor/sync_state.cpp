#include "monitor/sync_state.hpp"

namespace durnavel::monitor {

std::string_view to_string(SyncState state) {
  switch (state) {
    case SyncState::NotSetUp:
      return "notSetUp";
    case SyncState::Starting:
      return "starting";
    case SyncState::Paused:
      return "paused";
    case SyncState::Connecting:
      return "connecting";
    case SyncState::Offline:
      return "offline";
    case SyncState::Problems:
      return "problems";
    case SyncState::Syncing:
      return "syncing";
    case SyncState::UpToDate:
      return "upToDate";
  }
  return "starting";
}

std::string_view to_string(StopReason reason) {
  switch (reason) {
    case StopReason::Ignores:
      return "ignores";
    case StopReason::FolderMissing:
      return "folderMissing";
    case StopReason::MarkerMissing:
      return "markerMissing";
    case StopReason::FolderReplaced:
      return "folderReplaced";
    case StopReason::DiskFull:
      return "diskFull";
    case StopReason::Other:
      return "other";
  }
  return "other";
}

}  // namespace durnavel::monitor
