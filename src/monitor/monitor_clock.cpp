#include "monitor/monitor_clock.hpp"

#include "lib/runtime.hpp"

namespace durnavel::monitor {

const Clock& Clock::real() {
  static const Clock clock{[] { return std::chrono::steady_clock::now(); },
                           [] { return std::chrono::system_clock::now(); }, sleep_for};
  return clock;
}

std::uint64_t epoch_millis(std::chrono::system_clock::time_point when) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

}  // namespace durnavel::monitor
