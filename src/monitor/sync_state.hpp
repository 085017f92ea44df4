#pragma once
// The eight states of the sync overview. Their order matters: every state from Paused on lets the user
// pause or resume.
#include <cstdint>
#include <string_view>

namespace durnavel::monitor {

enum class SyncState : std::uint8_t {
  NotSetUp,
  Starting,
  Paused,
  Connecting,
  Offline,
  Problems,
  Syncing,
  UpToDate
};

// The state as the page knows it: "notSetUp", "starting", …, "upToDate".
std::string_view to_string(SyncState state);

// Why the engine has stopped the folder: its ignore list cannot be read, the folder is missing, the folder is
// there but its marker is not (a cleaner of hidden files took it), another folder stands at its place with
// the files gone (the program paused it), the disk is full, or anything else.
enum class StopReason : std::uint8_t {
  Ignores,
  FolderMissing,
  MarkerMissing,
  FolderReplaced,
  DiskFull,
  Other
};

// "ignores", "folderMissing", "markerMissing", "folderReplaced", "diskFull", "other".
std::string_view to_string(StopReason reason);

}  // namespace durnavel::monitor
