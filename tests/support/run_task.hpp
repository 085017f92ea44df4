#pragma once
// Runs a coroutine to its end on a private single-threaded context and gives back its result (or rethrows).
#include <future>
#include <optional>
#include <string>

#include "lib/asio.hpp"
#include "lib/failure.hpp"

namespace durnavel::test {

template <typename T>
T run_task(asio::io_context& io, Task<T> task) {
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  io.run();
  return future.get();
}

template <typename T>
T run_task(Task<T> task) {
  asio::io_context io;
  return run_task(io, std::move(task));
}

// The failure text of a task that should fail; nullopt when it succeeded.
template <typename T>
std::optional<std::string> failure_of(Task<T> task) {
  try {
    run_task(std::move(task));
  } catch (const Failure& failure) {
    return failure.text();
  }
  return std::nullopt;
}

}  // namespace durnavel::test
