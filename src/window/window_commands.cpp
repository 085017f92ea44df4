#include "window/window_commands.hpp"

#include "tokens/token_commands.hpp"
#include "tokens/ui_log.hpp"
#include "window/main_window.hpp"

namespace durnavel::window {

void register_window_commands(CommandTable& table) {
  table.add_sync("ui_log", [](const Args& args) {
    const auto level = args.text("level");
    const auto message = args.text("message");
    tokens::ui_log(level, message);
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
