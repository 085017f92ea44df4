#pragma once
// The one long-running reader of the engine's events: it long-polls them, follows the item in transfer,
// tells the manager's content observer when the folder's content changed, and after every poll awaits the
// overview refresh that the manager holds; a poll that got no response refreshes the overview before the
// heal.
// Started once per process by the first successful ensure_running; it never ends.
#include <chrono>

#include "base/runtime.hpp"
#include "syncthing/event_reply.hpp"

namespace durnavel::syncthing {

// The engine answers a poll within its hold (kEventPollHold, or kEventPollHoldQuiet while the manager is
// quiet). A poll it has not answered after that and the manager's
// request limit counts as no response, so a hung engine is probed and replaced instead of holding the loop
// forever.
inline constexpr std::chrono::seconds kPollFailurePause{2};

class SyncthingManager;

// Reads the events of `manager`'s engine, which must outlive the loop (the application's lives as long as
// the process).
Task<void> event_loop(SyncthingManager& manager);

// Starts event_loop as a detached task on the runtime: the manager's default event-loop start.
void start_sync_event_loop(Runtime& runtime, SyncthingManager& manager);

}  // namespace durnavel::syncthing
