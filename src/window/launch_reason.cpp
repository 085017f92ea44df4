#include "window/launch_reason.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace durnavel::window {

std::string describe(const LaunchReason& reason) {
  switch (reason.kind) {
    case LaunchReason::Kind::Manual:
      return "Manual";
    case LaunchReason::Kind::Autostart:
      return "Autostart";
    case LaunchReason::Kind::AfterUpdate:
      return reason.visible ? "AfterUpdate { visible: true }" : "AfterUpdate { visible: false }";
  }
  return "Manual";
}

bool has_minimized_arg(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), kMinimizedArg) != args.end();
}

std::optional<std::int64_t> unix_seconds(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

namespace {

// The marker's verdict, if it is fresh and says whether the window was visible.
std::optional<bool> fresh_visibility(const std::string& bytes, std::int64_t now) {
  const auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  const auto at = value.find("at");
  // Only a whole, non-negative number of seconds counts: a negative, fractional or textual "at" is stale.
  if (at == value.end() || !at->is_number_unsigned()) return std::nullopt;
  const auto at_seconds = at->get<std::uint64_t>();
  const auto now_unsigned = static_cast<std::uint64_t>(now);
  const std::uint64_t age = now_unsigned > at_seconds ? now_unsigned - at_seconds : 0;
  if (age > static_cast<std::uint64_t>(kMarkerFreshSeconds)) return std::nullopt;
  const auto visible = value.find("visible");
  if (visible == value.end() || !visible->is_boolean()) return std::nullopt;
  return visible->get<bool>();
}

}  // namespace

LaunchReason decide_launch_reason(const std::optional<std::string>& marker,
                                  std::optional<std::int64_t> now_seconds,
                                  const std::vector<std::string>& args) {
  if (marker && now_seconds) {
    if (auto visible = fresh_visibility(*marker, *now_seconds)) return LaunchReason::after_update(*visible);
  }
  return has_minimized_arg(args) ? LaunchReason::autostart() : LaunchReason::manual();
}

LaunchReason read_launch_reason(const std::filesystem::path& app_data_dir,
                                const std::vector<std::string>& args,
                                std::chrono::system_clock::time_point now) {
  const auto file = app_data_dir / kRelaunchMarkerName;
  std::optional<std::string> marker;
  std::error_code ec;
  // Only a regular file is a marker: anything else (a folder, a pipe that would block start-up) is
  // left alone and counts as unreadable.
  if (std::filesystem::is_regular_file(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (!in.bad()) {
        marker = bytes.str();
        std::filesystem::remove(file, ec);  // consumed whatever it holds; a failure changes nothing
      }
    }
  }
  return decide_launch_reason(marker, unix_seconds(now), args);
}

}  // namespace durnavel::window
