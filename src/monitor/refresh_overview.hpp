#pragma once
// Computing and publishing the sync overview. The monitor has no timer: the engine's event loop refreshes
// after every answer or failure of its long poll, and the pause toggle after it changed the folder.
#include <chrono>
#include <optional>
#include <string>

#include "base/asio.hpp"
#include "dispatch/app.hpp"
#include "monitor/conflict_copies.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/folder_place.hpp"
#include "monitor/monitor_clock.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/primary_folder.hpp"
#include "monitor/sync_overview.hpp"

namespace durnavel::monitor {

// Reads the engine (at most six GETs, one after the other, never restarting it) and condenses the answers.
// Never fails: when the folder list, the system status, the folder status or the connections cannot be
// read the overview is `starting`; a failed completion or error list counts as 0.
// With a `memo`, the primary folder is read through it (see primary_folder). The engine's conflict copies
// in the folder count as problems, counted again only when the folder's index changed when `conflicts` is
// given. With `blocking`, a running folder's place is looked at first (check_place, with `moved_to`): a
// missing marker or folder is told at once, and the marker made again when nothing is missing.
Task<SyncOverview> compute_overview(EngineAccess engine, std::chrono::steady_clock::time_point started,
                                    Clock clock, std::optional<std::string> current_file,
                                    PrimaryFolderMemo* memo = nullptr,
                                    ConflictCopiesMemo* conflicts = nullptr, Blocking blocking = {},
                                    std::optional<std::string> moved_to = std::nullopt);

// Computes an overview with the monitor's memo, blocking pool and moved-to place, and publishes it through
// `monitor` (stored, `sync:overview`, tray when changed).
Task<void> refresh_overview(MonitorState& monitor, EngineAccess engine, shell::Shell& shell, Clock clock,
                            std::optional<std::string> current_file);

// The same with the registered EngineAccess and MonitorState; does nothing when either is missing.
Task<void> refresh_overview(App& app, std::optional<std::string> current_file);

}  // namespace durnavel::monitor
