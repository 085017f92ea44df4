#pragma once
// folder_open_to_others: whether a folder the user picks for the clients' documents can be opened by other
// accounts on this computer, so that the set-up can say it will close it.
#include "dispatch/command_table.hpp"

namespace durnavel::commands {

void register_folder_privacy_commands(CommandTable& table);

}  // namespace durnavel::commands
