#include "shell/app_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace durnavel::shell {

std::filesystem::path user_state_folder(const char* xdg_state_home, const char* home) {
  // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules ask.
  if (xdg_state_home && *xdg_state_home == '/') return xdg_state_home;
  if (home && *home == '/') return std::filesystem::path(home) / ".local" / "state";
  return {};
}

std::filesystem::path log_folder(const std::string& identifier) {
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') {
    // No usable HOME: the account's own home folder, as the data folder falls back to it too.
    const passwd* account = ::getpwuid(::getuid());
    home = account ? account->pw_dir : nullptr;
  }
  const auto state = user_state_folder(std::getenv("XDG_STATE_HOME"), home);
  if (state.empty()) return {};
  return state / identifier / "logs";
}

}  // namespace durnavel::shell
