#include "window/window_commands.hpp"

#include "window/main_window.hpp"

namespace durnavel::window {

void register_window_commands(CommandTable& table) {
  table.add_sync("ui_ready", [](const Args& args) {
    ui_ready(args.app());
    return Json(nullptr);
  });
  table.add_sync("window_visible", [](const Args& args) { return Json(window_visible(args.app())); });
  table.add_sync("set_ui_busy", [](const Args& args) {
    set_ui_busy(args.app(), args.boolean("busy"));
    return Json(nullptr);
  });
  table.add_sync("ui_activity", [](const Args& args) {
    ui_activity(args.app());
    return Json(nullptr);
  });
}

}  // namespace durnavel::window
