#include "support/fake_clock.hpp"

#include <gtest/gtest.h>

#include <future>

namespace durnavel::test {

using namespace std::chrono;

FakeClock::FakeClock()
    : monotonic_(Monotonic::time_point{} + hours(1000)),
      wall_(sys_days{year{2025} / 3 / 1} + hours(9) + minutes(30)) {}

window::Clock FakeClock::clock() {
  window::Clock c;
  c.monotonic = [this] { return monotonic(); };
  c.wall = [this] { return wall(); };
  c.sleep = [this](Monotonic::duration d) { return sleep(d); };
  return c;
}

FakeClock::Monotonic::time_point FakeClock::monotonic() const {
  std::lock_guard lock(mutex_);
  return monotonic_;
}

FakeClock::Wall::time_point FakeClock::wall() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void FakeClock::set_wall(Wall::time_point when) {
  std::lock_guard lock(mutex_);
  wall_ = when;
}

Task<void> FakeClock::sleep(Monotonic::duration duration) {
  auto timer =
      std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, Monotonic::time_point::max());
  {
    std::lock_guard lock(mutex_);
    sleepers_.push_back({monotonic_ + duration, timer});
  }
  changed_.notify_all();
  boost::system::error_code ignored;
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  {
    std::lock_guard lock(mutex_);
    ++resumed_;
  }
  changed_.notify_all();
}

void FakeClock::advance(Monotonic::duration by) {
  std::lock_guard lock(mutex_);
  monotonic_ += by;
  wall_ += duration_cast<Wall::duration>(by);
  for (auto it = sleepers_.begin(); it != sleepers_.end();) {
    if (it->deadline <= monotonic_) {
      // Cancelled on the runtime, so never before the sleeping task has started its wait.
      asio::post(it->timer->get_executor(), [timer = it->timer] { timer->cancel(); });
      ++woken_;
      it = sleepers_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t FakeClock::sleeping() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

void FakeClock::await_sleeping(std::size_t count) {
  std::unique_lock lock(mutex_);
  ASSERT_TRUE(changed_.wait_for(lock, seconds(10), [&] { return sleepers_.size() >= count; }))
      << "expected " << count << " sleeping tasks, have " << sleepers_.size();
}

void FakeClock::settle(Runtime& runtime) {
  {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, seconds(10), [&] { return resumed_ >= woken_; }))
        << "woken tasks did not resume";
  }
  // A woken task counts as resumed from inside the runtime's one thread and runs on without a break, so
  // once work queued now has run, it has reached its next wait or its end.
  std::promise<void> done;
  asio::post(runtime.context(), [&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(seconds(10)), std::future_status::ready);
}

}  // namespace durnavel::test
