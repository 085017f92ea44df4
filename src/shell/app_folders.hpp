#pragma once
// Where the application keeps its files on this desktop: the data folder (the engine's home, the
// relaunch marker, the window state) and, apart from it, the log folder under the user's state folder.
#include <filesystem>
#include <string>

namespace durnavel::shell {

// The user's state folder: `xdg_state_home` when it is an absolute path, else `home`/.local/state.
// Empty when neither is usable. Either argument may be null (the variable is not set).
std::filesystem::path user_state_folder(const char* xdg_state_home, const char* home);

// "<state folder>/<identifier>/logs" from this process's environment (without a usable HOME, the
// account's home folder); empty when there is no state folder at all.
std::filesystem::path log_folder(const std::string& identifier);

}  // namespace durnavel::shell
