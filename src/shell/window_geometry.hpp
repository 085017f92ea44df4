#pragma once
// The remembered size, position and states of the windows, in ".window-state.json" in the application
// data folder: read at start, applied when a window is created (never its visibility), written at exit.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace durnavel::shell {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// Size and place are those of the window when it is neither maximised nor full screen, so that it comes
// back there when the user restores it; x and y are where it was at exit (for a maximised window, its
// maximised place), prev_x and prev_y where it goes when restored.
struct WindowGeometry {
  unsigned width = 0;
  unsigned height = 0;
  int x = 0;
  int y = 0;
  int prev_x = 0;
  int prev_y = 0;
  bool maximized = false;
  bool visible = false;  // written for the record, never applied
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

// Every window's geometry by its label.
using SavedGeometry = std::map<std::string, WindowGeometry>;

// The JSON text of the file: an object by label, two-space indentation, each window's keys in a fixed order.
std::string geometry_file_text(const SavedGeometry& saved);

// Parses the file's text. A corrupt or partial file, or a window entry with a missing or mistyped field,
// counts as nothing saved (for the whole file or that window).
SavedGeometry parse_geometry_file(std::string_view text);

SavedGeometry load_saved_geometry(const std::filesystem::path& app_data_dir);

// Stores `geometry` for `label`, keeping the other windows' entries; creates the folder; writes atomically.
// Throws Failure.
void save_window_geometry(const std::filesystem::path& app_data_dir, const std::string& label,
                          const WindowGeometry& geometry);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Whether enough of the restored window (prev_x, prev_y, width, height) lies on one of the monitors to be
// seen and dragged: at least 64 x 32 pixels of it (or all of a smaller window). A position on no monitor
// means the screen it was on is gone.
bool lies_on_a_monitor(const WindowGeometry& geometry, const std::vector<Rect>& monitors);

// What to apply to a window about to be created: the saved geometry when it is usable here, none for the
// centred default size and place.
std::optional<WindowGeometry> usable_geometry(const std::optional<WindowGeometry>& saved,
                                              const std::vector<Rect>& monitors);

}  // namespace durnavel::shell
