#pragma once
// Start and end of the process: the configuration built on its own thread, the hooks handed to the shell,
// and the shell's event loop.
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "shell/shell.hpp"

namespace durnavel {

// Builds the configuration on a thread with an 8 MiB stack while the caller waits. On failure it writes the
// failure to standard error and ends the process with code 101.
config::AppConfig build_config_on_own_thread(config::AssetDescriptor assets);

// Runs the application on `shell` until it exits, then ends the process with the exit code.
[[noreturn]] void run(shell::Shell& shell, const config::AppConfig& config, std::vector<std::string> args);

}  // namespace durnavel
