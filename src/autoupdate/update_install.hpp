#pragma once
// Installing a verified update: the relaunch marker, the sync engine shut down, the new version unpacked
// and switched to, then this process ends and the new version starts after it. A failed install removes
// the marker and starts the engine again.
#include <optional>
#include <string>

#include "autoupdate/pending_update_slot.hpp"
#include "dispatch/app.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::autoupdate {

// Nullopt once the install has begun (the process is ending), else the failure text. At most one install
// runs at a time; another one answers a failure at once.
Task<std::optional<std::string>> install_update(App& app, UpdateHandle update, PackageBytes package);

// Takes the waiting update, if any, and installs it; a failure is logged.
Task<void> install_pending(App& app);

// Asks the engine to shut down through its REST API, waits up to 40 pings for it to stop answering, then
// stops the sidecar and pauses 500 ms. Never fails.
Task<void> shutdown_for_update(syncthing::SyncthingManager& manager, const Clock& clock);

// Run just before the new version takes over: stops the sidecar this process started.
void updater_before_exit(App& app);

// How the shutdown request's outcome is logged: Ok(<value>) or Err("<text>").
std::string json_debug(const nlohmann::ordered_json& value);

}  // namespace durnavel::autoupdate
