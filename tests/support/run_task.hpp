#pragma once
// Runs a coroutine on the runtime from a test's thread and waits for its outcome.
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "lib/failure.hpp"
#include "lib/runtime.hpp"

namespace durnavel::test {

// The task's result, or what it threw. A task that has not ended after `limit` fails the test's call.
template <typename T>
T run_task(Runtime& runtime, Task<T> task, std::chrono::seconds limit = std::chrono::seconds(120)) {
  auto future = asio::co_spawn(runtime.context(), std::move(task), asio::use_future);
  if (future.wait_for(limit) != std::future_status::ready)
    throw std::runtime_error("task did not end in time");
  return future.get();
}

// Starts the task and gives its future, for tasks that a test lets run while it does something else.
template <typename T>
std::future<T> start_task(Runtime& runtime, Task<T> task) {
  return asio::co_spawn(runtime.context(), std::move(task), asio::use_future);
}

// The text of the Failure the task ends with, or "<no failure>" when it succeeds.
template <typename T>
std::string failure_of(Runtime& runtime, Task<T> task) {
  try {
    run_task(runtime, std::move(task));
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "<no failure>";
}

}  // namespace durnavel::test
