#pragma once
// The start-up hook and the other hooks the application hands the shell.
#include <string>
#include <vector>

#include "dispatch/app.hpp"
#include "shell/hooks.hpp"

namespace durnavel {

// Creates the long-lived objects in their fixed order and registers them. Throws Failure to stop start-up.
void setup(App& app, const std::vector<std::string>& args);

// Every run event; at the final exit event the sync engine is stopped.
void on_run_event(App& app, shell::RunEvent event);

shell::Hooks make_hooks(App& app, std::vector<std::string> args);

}  // namespace durnavel
