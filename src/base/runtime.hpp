#pragma once
// The asynchronous runtime: an Asio context for commands and background tasks (C++20 coroutines), on one
// thread unless `threads` says more, a pool for short blocking work (reading a directory, the credential
// store, waiting for a process to end) and a lane of its own for long work (copying files in, downloads),
// so that a listing never waits behind a queue of large copies.
#include <chrono>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "base/asio.hpp"

namespace durnavel {

class Runtime {
 public:
  explicit Runtime(unsigned threads = 0, unsigned blocking_threads = 4, unsigned long_threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& context() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }

  // Starts a detached task. An exception that escapes it is logged under `target` and dropped.
  void spawn(Task<void> task, std::string_view target = "durnavel_sync_lib");

  // Runs `work` on the blocking pool and resumes the caller on the runtime when it is done.
  template <typename F>
  auto run_blocking(F work) -> Task<decltype(work())> {
    return run_on(blocking_, std::move(work));
  }

  // The same on the long lane: work that may take minutes, as a copy of large files does.
  template <typename F>
  auto run_long(F work) -> Task<decltype(work())> {
    return run_on(long_, std::move(work));
  }

  // Runs `work` on the blocking pool without waiting for it; `work` reports its own end.
  template <typename F>
  void post_blocking(F work) {
    asio::post(blocking_, std::move(work));
  }

  // Stops the runtime and joins its threads. Tasks still waiting are dropped.
  void stop();

 private:
  template <typename F>
  static auto run_on(asio::thread_pool& pool, F work) -> Task<decltype(work())> {
    using R = decltype(work());
    return asio::co_spawn(
        pool.get_executor(), [work = std::move(work)]() mutable -> Task<R> { co_return work(); },
        asio::use_awaitable);
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool blocking_;
  asio::thread_pool long_;
  std::vector<std::thread> threads_;
};

// Sleeps on the runtime without holding a thread.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace durnavel
