#pragma once
// Asking the engine to look at the companies folder again once the user has mended what stopped it (the
// marker put back, the ignore file or the disk mended by hand). The engine checks a stopped folder again
// only at its next full scan, an hour away, or when the folder starts again.
#include "base/asio.hpp"
#include "dispatch/app.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/monitor_clock.hpp"
#include "monitor/monitor_state.hpp"

namespace durnavel::monitor {

// Waits for the primary folder, asks the engine to scan it (a scan checks the folder's health first and
// clears the error once it is mended), then refreshes the overview when `monitor` is given. The engine's
// refusal of a scan that finds the folder still stopped is no failure: the refresh shows why it stands.
// Throws Failure: the wait's text unchanged, kNoFolderText, or the scan's text when the engine could not be
// asked at all.
Task<void> check_folder_again(EngineAccess engine, MonitorState* monitor, shell::Shell& shell, Clock clock);

// The same with the registered state; throws kNotManagedText when no engine is registered.
Task<void> check_folder_again(App& app);

}  // namespace durnavel::monitor
