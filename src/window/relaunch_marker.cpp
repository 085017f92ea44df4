#include "window/relaunch_marker.hpp"

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "window/launch_reason.hpp"
#include "window/window_state.hpp"

namespace durnavel::window {

std::string relaunch_marker_text(bool visible, std::uint64_t at_seconds) {
  return fmt::format("{{\"visible\":{},\"at\":{}}}", visible ? "true" : "false", at_seconds);
}

void write_relaunch_marker(App& app) {
  const auto& dir = app.shell().paths().app_data_dir;
  if (dir.empty()) return;
  const bool visible = app.shell().window_visible().value_or(false);
  const auto state = app.state().try_get<WindowState>();
  const auto now = state ? state->clock().wall() : Clock::Wall::now();
  const auto at = unix_seconds(now).value_or(0);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  try {
    write_file_atomically(dir / kRelaunchMarkerName,
                          relaunch_marker_text(visible, static_cast<std::uint64_t>(at)));
  } catch (const std::exception&) {
    // Without a marker the next start is decided by its arguments alone.
  }
}

void remove_relaunch_marker(App& app) {
  const auto& dir = app.shell().paths().app_data_dir;
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::remove(dir / kRelaunchMarkerName, ec);
}

}  // namespace durnavel::window
