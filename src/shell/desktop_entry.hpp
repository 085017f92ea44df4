#pragma once
// Desktop entry files (freedesktop.org): the per-user autostart entry that starts the program at logon.
#include <string>
#include <string_view>
#include <vector>

namespace durnavel::shell {

// The value of an Exec key that runs `command` (program first) exactly as given: each argument quoted
// where it must be, "%" doubled, then escaped as a desktop-entry string value.
std::string desktop_exec_value(const std::vector<std::string>& command);

// An autostart entry named `name` that runs `command`.
std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& command);

// A menu entry named `name` that runs `command`.
std::string application_entry_text(std::string_view name, const std::vector<std::string>& command);

// Whether an autostart entry's text starts the program: not when the user switched it off (Hidden=true or
// X-GNOME-Autostart-enabled=false in its [Desktop Entry] group).
bool autostart_entry_enabled(std::string_view text);

}  // namespace durnavel::shell
