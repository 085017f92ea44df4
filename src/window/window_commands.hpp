#pragma once
// The page's window, log and session-token commands.
#include "dispatch/command_table.hpp"

namespace durnavel::window {

// ui_log, ui_ready, window_visible, set_ui_busy, ui_activity, tokens_load, tokens_save, tokens_clear.
void register_window_commands(CommandTable& table);

}  // namespace durnavel::window
