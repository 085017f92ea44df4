#pragma once
// The clocks and the sleep that timed decisions use. The real ones by default; tests hand in their own so
// that nothing waits for real time.
#include <chrono>
#include <functional>

#include "base/runtime.hpp"

namespace durnavel {

struct Clock {
  using Monotonic = std::chrono::steady_clock;
  using Wall = std::chrono::system_clock;

  std::function<Monotonic::time_point()> monotonic = [] { return Monotonic::now(); };
  std::function<Wall::time_point()> wall = [] { return Wall::now(); };
  // Resumes the calling task after `duration`, without holding a runtime thread.
  std::function<Task<void>(Monotonic::duration)> sleep = [](Monotonic::duration d) { return sleep_for(d); };

  // The system's clocks and the runtime's sleep.
  static const Clock& real() {
    static const Clock clock;
    return clock;
  }
};

}  // namespace durnavel
