#pragma once
// Pure pieces of the log: the line form and the size rule of the log file.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace durnavel::log {

inline constexpr std::uint64_t kFileLimitBytes = 1'000'000;

std::string_view level_name(Level level);

// "[2025-03-01][09:30:00][target][INFO] message\n", time in UTC. CR and LF inside the message are written
// as \r and \n (and a backslash before them stays as it is), so one record is always one line.
std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view message);

// An existing file at or over the limit is started again when the log is opened.
inline bool restart_on_open(std::uint64_t size) { return size >= kFileLimitBytes; }

// A non-empty file is started again before a record that would take it past the limit.
inline bool restart_before_write(std::uint64_t size, std::uint64_t record_bytes) {
  return size > 0 && size + record_bytes > kFileLimitBytes;
}

}  // namespace durnavel::log
