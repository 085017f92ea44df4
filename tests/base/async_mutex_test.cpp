#include "base/async_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "support/run_task.hpp"

namespace durnavel {
namespace {

using namespace std::chrono_literals;

// With one worker thread, waiters that blocked it would keep the holder's timer from ever firing.
TEST(AsyncMutex, WaitersHoldNoThreadAndGetTheLockInArrivalOrder) {
  Runtime runtime(1, 1);
  AsyncMutex mutex;
  std::vector<int> order;
  auto holder = [&]() -> Task<void> {
    auto guard = co_await mutex.lock();
    co_await sleep_for(50ms);
    order.push_back(0);
  };
  auto waiter = [&](int id) -> Task<void> {
    auto guard = co_await mutex.lock();
    order.push_back(id);
  };
  auto all = [&]() -> Task<void> {
    auto executor = co_await asio::this_coro::executor;
    std::vector<std::future<void>> started;
    started.push_back(asio::co_spawn(executor, holder(), asio::use_future));
    for (int id = 1; id <= 5; ++id) started.push_back(asio::co_spawn(executor, waiter(id), asio::use_future));
    co_await sleep_for(300ms);
    for (auto& task : started) EXPECT_EQ(task.wait_for(0s), std::future_status::ready);
  };
  test::run_task(runtime, all(), std::chrono::seconds(10));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(AsyncMutex, OneHolderAtATimeAcrossThreads) {
  Runtime runtime(4, 1);  // several threads: holders that run at the same time must still take turns
  AsyncMutex mutex;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  auto worker = [&]() -> Task<void> {
    for (int i = 0; i < 20; ++i) {
      auto guard = co_await mutex.lock();
      const int now = ++inside;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      co_await sleep_for(100us);
      --inside;
    }
    ++done;
  };
  std::vector<std::future<void>> futures;
  for (int i = 0; i < 16; ++i) futures.push_back(test::start_task(runtime, worker()));
  for (auto& f : futures) f.get();
  EXPECT_EQ(done, 16);
  EXPECT_EQ(most, 1);
}

TEST(AsyncMutex, GuardReleasedEarlyLetsTheNextIn) {
  Runtime runtime(1, 1);
  AsyncMutex mutex;
  auto body = [&]() -> Task<void> {
    auto guard = co_await mutex.lock();
    EXPECT_FALSE(mutex.try_lock());
    guard.release();
    EXPECT_TRUE(mutex.try_lock());
    mutex.adopt();  // released at once
    auto again = co_await mutex.lock();
    EXPECT_TRUE(again.owns_lock());
  };
  test::run_task(runtime, body(), std::chrono::seconds(10));
}

}  // namespace
}  // namespace durnavel
