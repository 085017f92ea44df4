#pragma once
// Why this run started: by the user, by the start-at-logon entry ("--minimized"), or by the installer after
// an update (a fresh relaunch marker, which also says whether the window was visible before the install).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace durnavel::window {

struct LaunchReason {
  enum class Kind { Manual, Autostart, AfterUpdate };
  Kind kind = Kind::Manual;
  bool visible = false;  // AfterUpdate only: the window's visibility when the install began

  static LaunchReason manual() { return {Kind::Manual, false}; }
  static LaunchReason autostart() { return {Kind::Autostart, false}; }
  static LaunchReason after_update(bool visible) { return {Kind::AfterUpdate, visible}; }

  // Whether the page's first ready call shows the window by itself.
  bool shows_at_ready() const { return kind == Kind::Manual || (kind == Kind::AfterUpdate && visible); }

  bool operator==(const LaunchReason&) const = default;
};

// "Manual", "Autostart", "AfterUpdate { visible: true }": the form of the start-up's "launch: {}" line.
std::string describe(const LaunchReason& reason);

inline constexpr std::string_view kMinimizedArg = "--minimized";
inline constexpr std::string_view kRelaunchMarkerName = "relaunch.json";
// A marker at most this old (in whole seconds) counts; one from the future counts as new.
inline constexpr std::int64_t kMarkerFreshSeconds = 600;

bool has_minimized_arg(const std::vector<std::string>& args);

// The decision itself. `marker`: the marker's bytes when it could be read; `now_seconds`: the wall clock in
// whole seconds since the Unix epoch, none when the clock is before it.
LaunchReason decide_launch_reason(const std::optional<std::string>& marker,
                                  std::optional<std::int64_t> now_seconds,
                                  const std::vector<std::string>& args);

// Reads and deletes "relaunch.json" in `app_data_dir` (a readable marker is always consumed), then decides.
LaunchReason read_launch_reason(const std::filesystem::path& app_data_dir,
                                const std::vector<std::string>& args,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Whole seconds since the Unix epoch; none before it.
std::optional<std::int64_t> unix_seconds(std::chrono::system_clock::time_point when);

}  // namespace durnavel::window
