#pragma once
// Start at logon through the per-user XDG autostart folder: $XDG_CONFIG_HOME/autostart/<id>.desktop, whose
// command is the program with the single argument "--minimized".
#include <filesystem>
#include <string>

#include "shell/facilities.hpp"

namespace durnavel::gtk {

class XdgAutostart : public shell::Autostart {
 public:
  // `id` names the entry file, `name` is shown by session settings, `executable` is the absolute path of
  // the program. An empty `config_home` means $XDG_CONFIG_HOME (or ~/.config), as it is now.
  XdgAutostart(std::string id, std::string name, std::filesystem::path executable,
               std::filesystem::path config_home = {});

  void enable() override;   // throws Failure
  void disable() override;  // throws Failure; no entry is fine
  bool is_enabled() override;

  const std::filesystem::path& entry_path() const { return entry_; }

 private:
  std::string name_;
  std::filesystem::path executable_;
  std::filesystem::path entry_;
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::filesystem::path xdg_config_home();

// The running program's own file.
std::filesystem::path current_executable();

}  // namespace durnavel::gtk
