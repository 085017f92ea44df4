#pragma once
#include <cstdint>

#include "base/clock.hpp"

namespace durnavel::monitor {

using Clock = durnavel::Clock;

// Milliseconds since the Unix epoch; 0 for an instant before the epoch.
std::uint64_t epoch_millis(std::chrono::system_clock::time_point when);

}  // namespace durnavel::monitor
