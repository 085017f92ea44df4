#include "window/window_commands.hpp"

#include "window/main_window.hpp"
#include "window/page_log.hpp"

namespace durnavel::window {

void register_window_commands(CommandTable& table) {
  // The page's own log: it never fails, whatever it is given. A level that is not a text is "info"; a
  // message that is not a text is logged as its JSON.
  table.add_sync("ui_log", [](const Args& args) {
    const Json* level = args.given("level");
    const Json* message = args.given("message");
    std::string message_text;
    if (message && message->is_string()) {
      message_text = message->get<std::string>();
    } else if (message) {
      message_text = message->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    ui_log(level && level->is_string() ? level->get<std::string>() : "info", message_text);
    return Json(nullptr);
  });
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
