#include "lib/setup.hpp"

#include "lib/log.hpp"

namespace durnavel {

void setup(App& app, const std::vector<std::string>& args) {
  (void)app;
  (void)args;
}

void on_run_event(App& app, shell::RunEvent event) {
  (void)app;
  (void)event;
}

shell::Hooks make_hooks(App& app, std::vector<std::string> args) {
  shell::Hooks hooks;
  hooks.setup = [&app, args] { setup(app, args); };
  hooks.on_run_event = [&app](shell::RunEvent event) { on_run_event(app, event); };
  hooks.on_window_event = [](shell::WindowEvent) { return false; };
  hooks.on_second_instance = [](const std::vector<std::string>&, const std::string&) {};
  hooks.invoke = [](const shell::CommandCall&) { return false; };
  return hooks;
}

}  // namespace durnavel
