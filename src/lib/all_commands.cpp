#include "lib/command_table.hpp"

namespace durnavel {

CommandTable all_commands() {
  CommandTable table;
  return table;
}

}  // namespace durnavel
