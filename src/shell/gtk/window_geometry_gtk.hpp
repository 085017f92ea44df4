#pragma once
// The remembered geometry of a GTK window: applied before the window is first shown, saved at exit.
#include <filesystem>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace durnavel::gtk {

// Gives `window` its saved size, place, maximised, full-screen and decoration state from
// ".window-state.json" in `app_data_dir` (never its visibility). Without a usable saved state (none, a
// corrupt file, or a place on no monitor of this display) it gets the default size, centred. It also starts
// following the window's size and place while it is neither maximised nor full screen, for the save.
// Call before the window is shown, on the UI thread.
void apply_saved_geometry(GtkWindow* window, const std::filesystem::path& app_data_dir, int default_width,
                          int default_height, const std::string& label = "main");

// Writes the window's geometry into ".window-state.json" in `app_data_dir`, keeping other windows' entries.
// Call at the final exit event, on the UI thread. Failures are ignored (the previous file stays whole).
void save_geometry(GtkWindow* window, const std::filesystem::path& app_data_dir,
                   const std::string& label = "main");

}  // namespace durnavel::gtk
