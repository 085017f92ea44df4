#pragma once
// The asynchronous runtime: an Asio context for commands and background tasks (C++20 coroutines), on one
// thread unless `threads` says more, and a separate pool for blocking work (file copies, the credential
// store, HTTPS, waiting for a process to end).
#include <chrono>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "base/asio.hpp"

namespace durnavel {

class Runtime {
 public:
  explicit Runtime(unsigned threads = 0, unsigned blocking_threads = 4);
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
    using R = decltype(work());
    return asio::co_spawn(
        blocking_.get_executor(), [work = std::move(work)]() mutable -> Task<R> { co_return work(); },
        asio::use_awaitable);
  }

  // Stops the runtime and joins its threads. Tasks still waiting are dropped.
  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// Sleeps on the runtime without holding a thread.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace durnavel
