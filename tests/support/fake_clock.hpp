#pragma once
// Clocks and a sleep for tests: time moves only when the test advances it, and a sleeping task wakes up
// only then. Use it with a single-threaded Runtime, so that settle() can tell when woken tasks are done,
// and make it after that Runtime, so that its waiting timers are dropped while the runtime still stands.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "base/runtime.hpp"
#include "window/window_clock.hpp"

namespace durnavel::test {

class FakeClock {
 public:
  using Monotonic = window::Clock::Monotonic;
  using Wall = window::Clock::Wall;

  // Wall clock at 2025-03-01 09:30:00 UTC unless told otherwise.
  FakeClock();

  window::Clock clock();

  Monotonic::time_point monotonic() const;
  Wall::time_point wall() const;
  void set_wall(Wall::time_point when);

  // Moves both clocks on and wakes every sleep whose time has come.
  void advance(Monotonic::duration by);

  std::size_t sleeping() const;
  // Blocks until `count` sleeps are waiting (fails the test after 10 s).
  void await_sleeping(std::size_t count);
  // Blocks until every woken sleep has resumed and its task has run on to its next wait or its end.
  void settle(Runtime& runtime);

 private:
  struct Sleeper {
    Monotonic::time_point deadline;
    std::shared_ptr<asio::steady_timer> timer;
  };
  Task<void> sleep(Monotonic::duration duration);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Monotonic::time_point monotonic_;
  Wall::time_point wall_;
  std::vector<Sleeper> sleepers_;
  std::size_t woken_ = 0;
  std::size_t resumed_ = 0;
};

}  // namespace durnavel::test
