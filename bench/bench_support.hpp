#pragma once
// What the benchmarks share: the engine they run, a peer that never connects, and timing helpers.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/asio.hpp"
#include "base/runtime.hpp"

namespace durnavel::bench {

using Steady = std::chrono::steady_clock;

inline const std::filesystem::path kEngine = "/usr/bin/syncthing";
// A device that never connects: a folder shared with it makes every read of a refresh, and the device
// still needs every file of the folder.
inline const std::string kPeer = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";

inline double millis(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `task` on the runtime and waits for its result.
template <typename T>
T run(Runtime& runtime, Task<T> task) {
  return asio::co_spawn(runtime.context(), std::move(task), asio::use_future).get();
}

}  // namespace durnavel::bench
