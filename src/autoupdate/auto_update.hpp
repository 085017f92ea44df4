#pragma once
#include "dispatch/app.hpp"

namespace durnavel::autoupdate {

// Registers the empty PendingUpdateSlot and starts the background update loop. Returns at once.
void start_auto_update(App& app);

// The background update loop; it first sleeps 60 s so nothing happens during the first minute.
Task<void> auto_update_loop(App& app);

}  // namespace durnavel::autoupdate
