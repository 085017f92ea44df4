#pragma once
#include "dispatch/command_table.hpp"

namespace durnavel::monitor {

// sync_overview (sync; injected `monitor`), sync_toggle_pause and sync_check_again (async; injected `app`).
void register_monitor_commands(CommandTable& table);

}  // namespace durnavel::monitor
