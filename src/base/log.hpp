#pragma once
// The process log: one line per record, to standard output and to the log file (see LogFile).
// Records below info are dropped before they are formatted. Safe to call from any thread.
#include <fmt/format.h>

#include <string_view>

namespace durnavel::log {

enum class Level { Error, Warn, Info, Debug, Trace };

// Log targets, one per module that logs.
namespace target {
inline constexpr std::string_view lib = "durnavel_sync_lib";
inline constexpr std::string_view syncthing = "durnavel_sync_lib::syncthing";
inline constexpr std::string_view window = "durnavel_sync_lib::window";
inline constexpr std::string_view browse = "durnavel_sync_lib::browse";
inline constexpr std::string_view commands = "durnavel_sync_lib::commands";
inline constexpr std::string_view autoupdate = "durnavel_sync_lib::autoupdate";
}  // namespace target

inline bool enabled(Level level) { return level <= Level::Info; }

void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(Level::Debug)) write(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace durnavel::log
