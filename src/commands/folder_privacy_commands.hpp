#pragma once
// folder_privacy: whether other accounts on this computer can open a folder the user picks for the clients'
// documents, and if so whether the program can close it ("private", "closable" or "staysOpen"), so that the
// set-up and a location change say which before anything goes there.
#include "dispatch/command_table.hpp"

namespace durnavel::commands {

void register_folder_privacy_commands(CommandTable& table);

}  // namespace durnavel::commands
