#include "commands/browse_commands.hpp"
#include "commands/syncthing_commands.hpp"
#include "lib/command_table.hpp"
#include "window/window_commands.hpp"

namespace durnavel {

CommandTable all_commands() {
  CommandTable table;
  window::register_window_commands(table);
  commands::register_syncthing_commands(table);
  return table;
}

}  // namespace durnavel
