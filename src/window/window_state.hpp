#pragma once
// What the main window's lifecycle remembers: why the run started, whether the page has reported ready,
// whether a show was asked for before that, whether the page is busy, and when the user last used the
// window. One per process, registered at start-up and never replaced.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "window/launch_reason.hpp"
#include "window/window_clock.hpp"

namespace durnavel::window {

class WindowState {
 public:
  explicit WindowState(LaunchReason launch, Clock clock = {}) : launch(launch), clock_(std::move(clock)) {}
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;

  const LaunchReason launch;
  // Set once, by the first ready call or the first watchdog that fires; never cleared.
  std::atomic<bool> webview_ready{false};
  // Set by a show asked for before the page was ready; never cleared.
  std::atomic<bool> show_requested{false};
  std::atomic<bool> ui_busy{false};

  // Stamps the current monotonic instant as the user's last activity.
  void record_activity();
  std::optional<Clock::Monotonic::time_point> last_activity() const;

  const Clock& clock() const { return clock_; }

  // Told each time the window is shown (true) or hidden (false), on the thread that did it; the composition
  // root lets the engine's event loop know whether anyone lists the folder.
  void set_visibility_observer(std::function<void(bool shown)> observer);
  void visibility_changed(bool shown) const;

 private:
  const Clock clock_;
  mutable std::mutex activity_mutex_;  // held only to store or copy the instant
  std::optional<Clock::Monotonic::time_point> last_activity_;
  mutable std::mutex observer_mutex_;
  std::function<void(bool)> visibility_observer_;
};

// Below this much idle time (in whole seconds) a visible window counts as in use.
inline constexpr std::chrono::seconds kActiveWindowSpan{900};

// Whether an update install should wait: the page is busy, or the window is visible and was used less than
// 900 whole seconds ago.
bool should_wait_decision(bool busy, bool visible, std::optional<Clock::Monotonic::time_point> last_activity,
                          Clock::Monotonic::time_point now);

}  // namespace durnavel::window
