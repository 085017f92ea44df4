#pragma once
// The application handle that commands and tasks receive: the shell, the runtime, the configuration and
// the registry of long-lived state. It lives until the process ends.
#include "config/app_config.hpp"
#include "base/runtime.hpp"
#include "shell/shell.hpp"
#include "shell/state_registry.hpp"

namespace durnavel {

class App {
 public:
  App(shell::Shell& shell, Runtime& runtime, const config::AppConfig& config)
      : shell_(shell), runtime_(runtime), config_(config) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  shell::Shell& shell() { return shell_; }
  Runtime& runtime() { return runtime_; }
  const config::AppConfig& config() const { return config_; }
  shell::StateRegistry& state() { return state_; }

 private:
  shell::Shell& shell_;
  Runtime& runtime_;
  const config::AppConfig& config_;
  shell::StateRegistry state_;
};

}  // namespace durnavel
