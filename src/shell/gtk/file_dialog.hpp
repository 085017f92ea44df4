#pragma once
// The page's file and folder picker on GtkFileChooserNative (the desktop portal where there is one).
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace durnavel::gtk {

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string default_path;
  std::string title;
};

// Reads {options: {directory, multiple, defaultPath, title}}; missing keys keep their defaults.
OpenDialogOptions open_dialog_options(const shell::Json& args);

// Shows the picker; `done` gets the chosen path, the list of chosen paths (multiple), or null when the
// user cancels. UI thread.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(shell::Json)> done);

// Test builds: the folder the open picker was told to start at (empty when none); nullopt when no picker
// is open.
std::optional<std::string> open_dialog_folder();

// Test builds: ends the open picker as if the user had chosen `paths` (nullopt: cancelled). False when no
// picker is open.
bool answer_open_dialog(const std::optional<std::vector<std::string>>& paths);

}  // namespace durnavel::gtk
