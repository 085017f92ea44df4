#include "monitor/monitor_commands.hpp"

#include "monitor/check_again.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/pause_toggle.hpp"

namespace durnavel::monitor {

void register_monitor_commands(CommandTable& table) {
  table.add_sync("sync_overview", [](const Args& args) -> Json {
    return to_json(args.state<MonitorState>("monitor")->overview_snapshot());
  });
  table.add_async("sync_toggle_pause", [](Args args) -> Task<Json> {
    co_await toggle_folder_pause(args.app());
    co_return nullptr;
  });
  table.add_async("sync_check_again", [](Args args) -> Task<Json> {
    co_await check_folder_again(args.app());
    co_return nullptr;
  });
}

}  // namespace durnavel::monitor
