#include "window/window_commands.hpp"

#include "tokens/token_commands.hpp"
#include "tokens/ui_log.hpp"
#include "window/main_window.hpp"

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
    tokens::ui_log(level && level->is_string() ? level->get<std::string>() : "info", message_text);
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
  table.add_sync("tokens_load", [](const Args& args) {
    const auto tokens = tokens::tokens_load(args.app());
    return tokens ? Json(*tokens) : Json(nullptr);
  });
  table.add_sync("tokens_save", [](const Args& args) {
    tokens::tokens_save(args.app(), args.text("json"));
    return Json(nullptr);
  });
  table.add_sync("tokens_clear", [](const Args& args) {
    tokens::tokens_clear(args.app());
    return Json(nullptr);
  });
}

}  // namespace durnavel::window
