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

// Why the engine has stopped the whole folder: its ignore list cannot be read, the folder or its marker is
// missing, or anything else.
enum class StopReason : std::uint8_t { Ignores, FolderMissing, Other };

// "ignores", "folderMissing", "other".
std::string_view to_string(StopReason reason);

}  // namespace durnavel::monitor
