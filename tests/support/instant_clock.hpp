#pragma once
// Clocks that move only when told to, and a sleep that moves them at once instead of waiting.
#include <chrono>

#include "monitor/monitor_clock.hpp"

namespace durnavel::test {

struct InstantClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::chrono::system_clock::time_point wall =
      std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1'700'000'000'123);
  int sleeps = 0;

  void advance(std::chrono::steady_clock::duration by) {
    now += by;
    wall += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  }

  // Refers to this object, which must outlive the result.
  monitor::Clock clock() {
    return {[this] { return now; }, [this] { return wall; },
            [this](std::chrono::steady_clock::duration d) -> Task<void> {
              ++sleeps;
              advance(d);
              co_return;
            }};
  }
};

}  // namespace durnavel::test
