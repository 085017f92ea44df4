#include "base/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "support/run_task.hpp"

namespace durnavel {
namespace {

using namespace std::chrono_literals;

// The application's runtime: every task step runs on one thread (a chain of short steps, as an engine
// refresh is, wakes no pool of threads), and blocking work runs apart without holding that thread.
TEST(Runtime, RunsTasksOnOneThreadAndBlockingWorkApart) {
  Runtime runtime;
  std::mutex threads_mutex;
  std::set<std::thread::id> task_threads;
  std::thread::id blocking_thread;
  std::atomic<bool> release = false;
  std::atomic<int> steps_while_blocked = 0;

  const auto steps = [&]() -> Task<void> {
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(threads_mutex);
        task_threads.insert(std::this_thread::get_id());
      }
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
  };
  const auto blocked = [&]() -> Task<void> {
    co_await runtime.run_blocking([&] {
      blocking_thread = std::this_thread::get_id();
      for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(5ms);
      return 0;
    });
  };
  const auto meanwhile = [&]() -> Task<void> {
    // Tasks go on while the blocking work waits; the work ends only once they ran.
    for (int i = 0; i < 10; ++i) {
      co_await sleep_for(1ms);
      ++steps_while_blocked;
    }
    release = true;
  };

  auto first = asio::co_spawn(runtime.context(), steps(), asio::use_future);
  auto second = asio::co_spawn(runtime.context(), steps(), asio::use_future);
  first.get();
  second.get();
  auto waiting = asio::co_spawn(runtime.context(), blocked(), asio::use_future);
  test::run_task(runtime, meanwhile());
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  waiting.get();

  EXPECT_EQ(task_threads.size(), 1u);
  EXPECT_EQ(steps_while_blocked.load(), 10);
  EXPECT_NE(blocking_thread, std::thread::id());
  EXPECT_EQ(task_threads.count(blocking_thread), 0u);
}

}  // namespace
}  // namespace durnavel
