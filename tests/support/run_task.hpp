#pragma once
// Running coroutines from a test's thread.
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/asio.hpp"
#include "base/failure.hpp"
#include "base/runtime.hpp"

namespace durnavel::test {

// Runs one coroutine to its end on a private io_context and answers its result (or rethrows).
template <typename T>
T run_task(Task<T> task) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return result.get();
}

// Runs a coroutine on the runtime and waits for its outcome: its result, or what it threw. A task that has
// not ended after `limit` fails the call.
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

// The same on a context of the test's own (run again until the task is done).
template <typename T>
T run_task(asio::io_context& io, Task<T> task) {
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  io.run();
  return result.get();
}

// The text of the Failure the task ends with, or "no failure" when it succeeds.
template <typename T>
std::string failure_of(Runtime& runtime, Task<T> task) {
  try {
    run_task(runtime, std::move(task));
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

// The Failure that `task` throws, whole (its kind and item with its text); none when it succeeds.
template <typename T>
std::optional<Failure> failure_caught(Runtime& runtime, Task<T> task) {
  try {
    run_task(runtime, std::move(task));
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace durnavel::test
