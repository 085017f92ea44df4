#pragma once
// The page's commands that drive the sync engine (st_*): each decodes its arguments in its table order,
// calls one manager operation and answers its result, or the operation's failure text unchanged.
#include "dispatch/command_table.hpp"

namespace durnavel::commands {

void register_syncthing_commands(CommandTable& table);

}  // namespace durnavel::commands
