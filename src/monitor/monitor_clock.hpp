#pragma once
// The clocks and the sleep that the monitor uses (the window's: real by default, replaceable in tests).
#include <chrono>
#include <cstdint>

#include "window/window_clock.hpp"

namespace durnavel::monitor {

using Clock = window::Clock;

// Milliseconds since the Unix epoch; 0 for an instant before the epoch.
std::uint64_t epoch_millis(std::chrono::system_clock::time_point when);

}  // namespace durnavel::monitor
