#pragma once
// How often a long piece of work tells the page how far it is: often enough to show it moving, seldom
// enough that a run over 100,000 files does not flood the page with events.
#include <chrono>
#include <cstddef>
#include <optional>

namespace durnavel {

class ProgressPace {
 public:
  using Clock = std::chrono::steady_clock;
  // At most ~5 a second.
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(200);

  // Whether the report (`done` of `total`) at `now` goes out: the first and the last always do, the ones
  // between when `kInterval` has passed since the last one that went out.
  bool lets_through(std::size_t done, std::size_t total, Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace durnavel
