#pragma once
// The one entry of the page's calls to the program's own commands.
#include "dispatch/command_table.hpp"

namespace durnavel {

// Answers `call` exactly once when its name is one of `table`'s commands and returns true; returns false
// without answering otherwise. Synchronous commands run here (the UI thread), blocking ones on the runtime's
// blocking pool, asynchronous ones as a task on the runtime; each decodes its arguments where it runs. A
// handler that throws still answers.
bool dispatch(App& app, const CommandTable& table, const shell::CommandCall& call);

}  // namespace durnavel
