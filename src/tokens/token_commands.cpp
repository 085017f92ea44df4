#include "tokens/token_commands.hpp"

#include "tokens/signed_out_mark.hpp"
#include "tokens/token_service.hpp"
#include "tokens/token_store.hpp"

namespace durnavel::tokens {

namespace {

TokenPlace token_place(App& app) {
  const auto& data = app.shell().paths().app_data_dir;
  return {app.runtime(), app.shell().credentials(), token_service_name(),
          data.empty() ? std::filesystem::path() : data / kSignedOutMarkName};
}

// `keepUnwritten`: the page renewed its session, which spent the pair stored before; anything but true is
// a new session that must be written before it counts.
bool keeps_unwritten(const Args& args) {
  const Json* keep = args.given("keepUnwritten");
  return keep && keep->is_boolean() && keep->get<bool>();
}

}  // namespace

void register_token_commands(CommandTable& table) {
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
