#pragma once
// Pausing and resuming the companies folder: flips its `paused` flag in the engine's configuration and
// refreshes the overview, which tells the page and the tray.
#include "dispatch/app.hpp"
#include "base/asio.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/monitor_clock.hpp"
#include "monitor/monitor_state.hpp"

namespace durnavel::monitor {

inline constexpr std::string_view kNoFolderText = "No hi ha cap carpeta configurada";
inline constexpr std::string_view kNotManagedText = "Syncthing not managed";

// Waits for the primary folder, writes the opposite of its configured `paused` flag through the
// self-healing request, then refreshes (without a current file) when `monitor` is given. Throws Failure:
// the wait's or the request's text unchanged, or kNoFolderText; a failed write refreshes nothing.
Task<void> toggle_folder_pause(EngineAccess engine, MonitorState* monitor, shell::Shell& shell, Clock clock);

// The same with the registered state; throws kNotManagedText when no engine is registered.
Task<void> toggle_folder_pause(App& app);

}  // namespace durnavel::monitor
