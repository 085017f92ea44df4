#include "monitor/monitor_clock.hpp"

#include "lib/runtime.hpp"

namespace durnavel::monitor {

std::uint64_t epoch_millis(std::chrono::system_clock::time_point when) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

}  // namespace durnavel::monitor
