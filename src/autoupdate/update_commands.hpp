#pragma once
// The page's command of the self-update: `update_now`.
#include "dispatch/command_table.hpp"

namespace durnavel::autoupdate {

// Installs the waiting update, or checks and installs a newer one, whether or not the user is busy.
// Answers null when there is nothing newer, else the failure text; once the install begins the process
// ends.
Task<Json> update_now(App& app);

void register_update_commands(CommandTable& table);

}  // namespace durnavel::autoupdate
