#include "base/runtime.hpp"

#include "base/log.hpp"

namespace durnavel {

Runtime::Runtime(unsigned threads, unsigned blocking_threads)
    : guard_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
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
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
  threads_.clear();
  blocking_.join();
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace durnavel
