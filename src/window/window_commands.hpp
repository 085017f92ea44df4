#pragma once
// The page's window commands and its log.
#include "dispatch/command_table.hpp"

namespace durnavel::window {

// ui_log, ui_ready, window_visible, set_ui_busy, ui_activity.
void register_window_commands(CommandTable& table);

}  // namespace durnavel::window
