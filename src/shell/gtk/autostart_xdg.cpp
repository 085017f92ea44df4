#include "shell/gtk/autostart_xdg.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/atomic_file.hpp"
#include "base/failure.hpp"
#include "shell/desktop_entry.hpp"

namespace durnavel::gtk {

std::filesystem::path xdg_config_home() {
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  if (configured && *configured && std::filesystem::path(configured).is_absolute()) return configured;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user ? user->pw_dir : "/";
  }
  return std::filesystem::path(home) / ".config";
}

std::filesystem::path current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Failure("resolve executable path: " + ec.message());
  return path;
}

XdgAutostart::XdgAutostart(std::string id, std::string name, std::filesystem::path executable,
                           std::filesystem::path config_home)
    : name_(std::move(name)), executable_(std::move(executable)) {
  if (config_home.empty()) config_home = xdg_config_home();
  entry_ = config_home / "autostart" / (id + ".desktop");
}

void XdgAutostart::enable() {
  std::error_code ec;
  std::filesystem::create_directories(entry_.parent_path(), ec);
  if (ec) throw Failure("create " + entry_.parent_path().string() + ": " + ec.message());
  write_file_atomically(entry_, shell::autostart_entry_text(name_, {executable_.string(), "--minimized"}));
}

void XdgAutostart::disable() {
  std::error_code ec;
  std::filesystem::remove(entry_, ec);
  if (ec) throw Failure("remove " + entry_.string() + ": " + ec.message());
}

bool XdgAutostart::is_enabled() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(entry_, ec)) return false;
  std::ifstream in(entry_, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  return shell::autostart_entry_enabled(text.str());
}

}  // namespace durnavel::gtk
