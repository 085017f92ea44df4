#include "base/runtime.hpp"

#include <pthread.h>

#include <algorithm>

#include "base/log.hpp"

namespace durnavel {

namespace {

// The context runs on one thread unless told otherwise. Its work is waiting on sockets, timers and the
// blocking pool, and a refresh of the engine's state is a chain of short steps: on a pool of threads each
// step woke another idle one, so that every refresh woke the whole pool for a few milliseconds of work.
// Whatever blocks or takes long goes to the blocking pool (run_blocking), which keeps the context free.
constexpr unsigned kDefaultThreads = 1;

// With one thread Asio runs handlers where the reactor found them, with no hand-over between threads.
int concurrency_hint(unsigned threads) { return threads == 1 ? 1 : BOOST_ASIO_CONCURRENCY_HINT_DEFAULT; }

}  // namespace

Runtime::Runtime(unsigned threads, unsigned blocking_threads, unsigned long_threads)
    : io_(concurrency_hint(threads == 0 ? kDefaultThreads : threads)),
      guard_(asio::make_work_guard(io_)),
      blocking_(blocking_threads),
      long_(long_threads) {
  if (threads == 0) threads = kDefaultThreads;
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      // Named, so that a look at the process's threads (top -H, /proc) tells them from WebKit's.
      pthread_setname_np(pthread_self(), "durnavel-rt");
      io_.run();
    });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(Task<void> task, std::string_view target) {
  asio::co_spawn(io_, std::move(task), [target = std::string(target)](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log::warn(target, "background task failed: {}", e.what());
    } catch (...) {
      log::warn(target, "background task failed");
    }
  });
}

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  blocking_.stop();
  long_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
  threads_.clear();
  blocking_.join();
  long_.join();
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace durnavel
