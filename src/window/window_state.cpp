#include "window/window_state.hpp"

namespace durnavel::window {

void WindowState::record_activity() {
  const auto now = clock_.monotonic();
  std::lock_guard lock(activity_mutex_);
  last_activity_ = now;
}

std::optional<Clock::Monotonic::time_point> WindowState::last_activity() const {
  std::lock_guard lock(activity_mutex_);
  return last_activity_;
}

bool should_wait_decision(bool busy, bool visible, std::optional<Clock::Monotonic::time_point> last_activity,
                          Clock::Monotonic::time_point now) {
  if (busy) return true;
  if (!visible || !last_activity) return false;
  const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - *last_activity);
  return idle < kActiveWindowSpan;
}

void WindowState::set_visibility_observer(std::function<void(bool shown)> observer) {
  std::lock_guard lock(observer_mutex_);
  visibility_observer_ = std::move(observer);
}

void WindowState::visibility_changed(bool shown) const {
  std::function<void(bool)> observer;
  {
    std::lock_guard lock(observer_mutex_);
    observer = visibility_observer_;
  }
  if (observer) observer(shown);
}

}  // namespace durnavel::window
