#pragma once
// The one entry of the page's calls to the program's own commands.
#include "dispatch/command_table.hpp"

namespace durnavel {

// Answers `call` exactly once when its name is one of `table`'s commands and returns true; returns false
// without answering otherwise. Synchronous commands run here (the UI thread); asynchronous ones run as a
// task on the runtime and decode their arguments there. A handler that throws still answers.
bool dispatch(App& app, const CommandTable& table, const shell::CommandCall& call);

}  // namespace durnavel
