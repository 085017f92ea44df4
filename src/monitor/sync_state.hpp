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

}  // namespace durnavel::monitor
