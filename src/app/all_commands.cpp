#include "autoupdate/update_commands.hpp"
#include "commands/browse_commands.hpp"
#include "commands/folder_privacy_commands.hpp"
#include "commands/syncthing_commands.hpp"
#include "app/all_commands.hpp"
#include "monitor/monitor_commands.hpp"
#include "tokens/token_commands.hpp"
#include "window/window_commands.hpp"

namespace durnavel {

CommandTable all_commands() {
  CommandTable table;
  tokens::register_token_commands(table);
  window::register_window_commands(table);
  commands::register_syncthing_commands(table);
  monitor::register_monitor_commands(table);
  commands::register_browse_commands(table);
  commands::register_folder_privacy_commands(table);
  autoupdate::register_update_commands(table);
  return table;
}

}  // namespace durnavel
