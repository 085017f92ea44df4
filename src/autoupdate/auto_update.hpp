#pragma once
// The background update policy: the first check a minute after start-up, then one every six hours counted
// from the start of the last; a download is installed at once when the window is free, else held in the
// PendingUpdateSlot and installed at the first free one-minute tick. The page hears `update:ready` once,
// when a held update has waited more than a day.
#include <chrono>

#include "dispatch/app.hpp"

namespace durnavel::autoupdate {

inline constexpr auto kFirstCheckDelay = std::chrono::seconds(60);
inline constexpr auto kTick = std::chrono::seconds(60);
inline constexpr auto kCheckPeriod = std::chrono::seconds(21600);
inline constexpr auto kAnnounceAfter = std::chrono::seconds(86400);
inline constexpr std::string_view kReadyEvent = "update:ready";

// Whether a held update of this age is announced: strictly older than a day.
inline bool announcement_due(std::chrono::steady_clock::duration age) { return age > kAnnounceAfter; }

// Registers the empty PendingUpdateSlot and starts the background update loop. Returns at once.
void start_auto_update(App& app);

// The background update loop; it first sleeps 60 s so nothing happens during the first minute. Never ends.
Task<void> auto_update_loop(App& app);

}  // namespace durnavel::autoupdate
