#include "tokens/token_commands.hpp"

#include "tokens/token_service.hpp"
#include "tokens/token_store.hpp"
#include "tokens/ui_log.hpp"

namespace durnavel::tokens {

namespace {

TokenPlace token_place(App& app) { return {app.runtime(), app.shell().credentials(), token_service_name()}; }

// `keepUnwritten`: the page renewed its session, which spent the pair stored before; anything but true is
// a new session that must be written before it counts.
bool keeps_unwritten(const Args& args) {
  const Json* keep = args.given("keepUnwritten");
  return keep && keep->is_boolean() && keep->get<bool>();
}

}  // namespace

void register_token_commands(CommandTable& table) {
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
  table.add_async("tokens_load", [](Args args) -> Task<Json> {
    const auto tokens = co_await process_token_cache().load(token_place(args.app()));
    co_return tokens ? Json(*tokens) : Json(nullptr);
  });
  table.add_async("tokens_save", [](Args args) -> Task<Json> {
    auto tokens = args.text("json");
    if (keeps_unwritten(args)) {
      process_token_cache().keep(token_place(args.app()), std::move(tokens));
    } else {
      co_await process_token_cache().save(token_place(args.app()), std::move(tokens));
    }
    co_return Json(nullptr);
  });
  table.add_async("tokens_clear", [](Args args) -> Task<Json> {
    co_await process_token_cache().clear(token_place(args.app()));
    co_return Json(nullptr);
  });
}

}  // namespace durnavel::tokens
