#pragma once
// The trial of a newly installed version, as the program starts: each start of it is counted, it confirms
// itself once it has run a minute with its page loaded, and a version that failed too many starts hands
// over to the version it replaced (see update_trial).
#include <chrono>

#include "dispatch/app.hpp"

namespace durnavel::autoupdate {

// How long a version on trial runs, its page loaded, before it counts as working.
inline constexpr auto kConfirmAfter = std::chrono::seconds(60);

// Run first at start-up, once this process is the only instance. Counts this start of a version on trial
// and confirms it later, or, when it has failed too often, switches back to the previous version, has that
// one start after this process and asks this one to end: then answers true. Never fails.
bool begin_start_or_roll_back(App& app);

}  // namespace durnavel::autoupdate
