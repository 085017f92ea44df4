#pragma once
// What the engine's event loop reports, turned into what the page and the monitor act on: a change of the
// folder's content is the page's `sync:changed`, and every poll is followed by the overview refresh.
#include "dispatch/app.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel {

void connect_engine_events(App& app, syncthing::SyncthingManager& engine);

}  // namespace durnavel
