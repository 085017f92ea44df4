#include "base/started_task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/failure.hpp"
#include "base/runtime.hpp"
#include "support/run_task.hpp"

namespace durnavel {
namespace {

using namespace std::chrono_literals;

// The started task runs on another thread while the caller blocks its own (the caller waits for it without
// awaiting), and its result or failure reaches the caller whether it finished before or after it asked.
TEST(StartedTask, RunsWhileTheCallerWorksAndGivesItsResultOrFailure) {
  Runtime runtime(4, 1);  // several threads: the task runs on another while the caller blocks its own
  std::atomic<bool> ran_meanwhile = false;
  const auto outcome = [&](bool fail, bool wait_for_it) -> Task<std::string> {
    ran_meanwhile = false;
    auto task = [](std::atomic<bool>& ran, bool fail) -> Task<int> {
      ran = true;
      if (fail) throw Failure("engine gone");
      co_return 7;
    };
    const auto executor = co_await asio::this_coro::executor;
    StartedTask<int> started(executor, task(ran_meanwhile, fail));
    // The caller's own blocking work, here until the task has run.
    for (int i = 0; wait_for_it && !ran_meanwhile && i < 1000; ++i) std::this_thread::sleep_for(10ms);
    if (wait_for_it && !ran_meanwhile) co_return "did not run meanwhile";
    try {
      co_return std::to_string(co_await started.result());
    } catch (const Failure& failure) {
      co_return failure.text();
    }
  };
  EXPECT_EQ(test::run_task(runtime, outcome(false, true)), "7");
  EXPECT_EQ(test::run_task(runtime, outcome(true, true)), "engine gone");
  EXPECT_EQ(test::run_task(runtime, outcome(false, false)), "7");
  EXPECT_EQ(test::run_task(runtime, outcome(true, false)), "engine gone");
}

}  // namespace
}  // namespace durnavel
