#pragma once
// The table of every command of the program: each module adds its own through its register_*_commands.
#include "dispatch/command_table.hpp"

namespace durnavel {

CommandTable all_commands();

}  // namespace durnavel
