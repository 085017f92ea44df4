#pragma once
// The clocks and the sleep that the monitor uses, replaceable so that tests need not wait.
#include <chrono>
#include <cstdint>
#include <functional>

#include "lib/asio.hpp"

namespace durnavel::monitor {

struct Clock {
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  std::function<std::chrono::system_clock::time_point()> wall;
  std::function<Task<void>(std::chrono::steady_clock::duration)> sleep;

  // The system's clocks and the runtime's sleep.
  static const Clock& real();
};

// Milliseconds since the Unix epoch; 0 for an instant before the epoch.
std::uint64_t epoch_millis(std::chrono::system_clock::time_point when);

}  // namespace durnavel::monitor
