#pragma once
// The relaunch marker "relaunch.json": written just before an update is installed, so that the next start
// knows it follows an update and restores the window's visibility; removed again when the install failed.
#include <cstdint>
#include <string>

#include "dispatch/app.hpp"

namespace durnavel::window {

// {"visible":true,"at":1700000000}: compact, `visible` first.
std::string relaunch_marker_text(bool visible, std::uint64_t at_seconds);

// Records whether the window `main` is visible now. Every failure is ignored. Any thread.
void write_relaunch_marker(App& app);

// Deletes the marker; every failure is ignored. Any thread.
void remove_relaunch_marker(App& app);

}  // namespace durnavel::window
