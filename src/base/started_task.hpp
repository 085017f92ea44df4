#pragma once
// A task started now and awaited later, so that the caller can do other work while it runs.
#include <atomic>
#include <exception>
#include <memory>
#include <optional>

#include "base/asio.hpp"  // keeps <utility> ahead of Boost
// clang-format off
#include <boost/asio/redirect_error.hpp>
// clang-format on

namespace durnavel {

// `T` must be default-constructible (the runtime hands the result over as a value).
template <typename T>
class StartedTask {
 public:
  // Starts `task` on a strand of `executor`. Whatever the task refers to must outlive it: await result()
  // before leaving the scope that owns those things, also on the way out of an exception.
  StartedTask(const asio::any_io_executor& executor, Task<T> task)
      : state_(std::make_shared<State>(asio::make_strand(executor))) {
    state_->finished.expires_at(asio::steady_timer::time_point::max());
    asio::co_spawn(state_->strand, std::move(task), [state = state_](std::exception_ptr error, T value) {
      state->error = error;
      if (!error) state->value = std::move(value);
      state->done.store(true, std::memory_order_release);
      state->finished.cancel();
    });
  }

  // The task's result or exception, once it has finished. Await it once. A task that has finished
  // already answers on the caller's thread, where the caller's own data is still in the cache.
  Task<T> result() {
    if (state_->done.load(std::memory_order_acquire)) co_return take(*state_);
    co_return co_await asio::co_spawn(state_->strand, wait(state_), asio::use_awaitable);
  }

 private:
  // Touched on the strand only, except that once `done` is set the result is read from anywhere.
  struct State {
    explicit State(asio::strand<asio::any_io_executor> on) : strand(on), finished(on) {}
    asio::strand<asio::any_io_executor> strand;
    asio::steady_timer finished;  // cancelled when the task finishes
    std::atomic<bool> done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };

  static Task<T> wait(std::shared_ptr<State> state) {
    while (!state->done.load(std::memory_order_acquire)) {
      boost::system::error_code ignored;
      co_await state->finished.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    co_return take(*state);
  }

  static T take(State& state) {
    if (state.error) std::rethrow_exception(state.error);
    return std::move(*state.value);
  }

  std::shared_ptr<State> state_;
};

}  // namespace durnavel
