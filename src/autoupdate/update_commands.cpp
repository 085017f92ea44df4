#include "autoupdate/update_commands.hpp"

#include "autoupdate/update_install.hpp"
#include "autoupdate/update_trial_start.hpp"
#include "autoupdate/updater_context.hpp"

namespace durnavel::autoupdate {

Task<Json> update_now(App& app) {
  auto ready = take_pending_update(app);
  if (!ready) ready = co_await updater_context(app)->check(app);  // its failure is the command's
  if (!ready) co_return nullptr;
  const auto failure = co_await install_update(app, std::move(ready->update), std::move(ready->package));
  if (failure) throw Failure(*failure);
  co_return nullptr;
}

void register_update_commands(CommandTable& table) {
  table.add_async("update_now", [](Args args) { return update_now(args.app()); });
  // Synchronous: answered on the window's thread, which must be alive for the proof to count.
  table.add_sync("update_confirm", [](const Args& args) { return Json(confirm_trial_start(args.app())); });
}

}  // namespace durnavel::autoupdate
