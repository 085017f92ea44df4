#pragma once
// Runs one coroutine to its end on a private io_context and answers its result (or rethrows).
#include <future>

#include "lib/asio.hpp"

namespace durnavel::test {

template <typename T>
T run_task(Task<T> task) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return result.get();
}

}  // namespace durnavel::test
