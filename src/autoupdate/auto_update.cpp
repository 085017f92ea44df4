#include "autoupdate/auto_update.hpp"

#include "autoupdate/pending_update_slot.hpp"
#include "autoupdate/update_install.hpp"
#include "autoupdate/updater_context.hpp"
#include "autoupdate/user_install.hpp"
#include "base/log.hpp"
#include "window/main_window.hpp"

namespace durnavel::autoupdate {

namespace {

// One check at its due time: install at once when the window is free, else hold the download.
Task<void> check_now(App& app, const UpdaterContext& context) {
  using log::target::autoupdate;
  std::optional<ReadyUpdate> found;
  try {
    found = co_await context.check(app);
  } catch (const std::exception& failure) {
    log::warn(autoupdate, "update check failed: {}", failure.what());
    co_return;
  }
  if (!found) {
    log::info(autoupdate, "update: up to date");
    co_return;
  }
  if (window::should_wait(app)) {
    log::info(autoupdate, "update: {} downloaded, waiting for the window to be free",
              found->update.new_version);
    store_pending_update(app, std::move(found->update), std::move(found->package));
    co_return;
  }
  const auto failure = co_await install_update(app, std::move(found->update), std::move(found->package));
  if (failure) log::warn(autoupdate, "update: install failed: {}", *failure);
}

}  // namespace

void start_auto_update(App& app) {
  const auto context = updater_context(app);
  app.state().manage(std::make_shared<PendingUpdateSlot>(context->clock));
  window::set_install_pending(install_pending);
  app.runtime().spawn(auto_update_loop(app), log::target::autoupdate);
}

Task<void> auto_update_loop(App& app) {
  const auto context = updater_context(app);
  const Clock& clock = context->clock;
  // What an install killed halfway left (a staging folder may hold a whole program) goes at start; a
  // build that cannot update itself has nothing to clear.
  std::filesystem::path root;
  try {
    root = context->installation().root;
  } catch (const std::exception&) {
  }
  if (!root.empty()) {
    auto clear = [&root] { remove_stale_staging(root); };
    co_await app.runtime().run_blocking(clear);
  }
  co_await clock.sleep(kFirstCheckDelay);
  auto next_check = clock.monotonic();
  bool ready_announced = false;
  while (true) {
    if (has_pending_update(app)) {
      if (!window::should_wait(app)) {
        co_await install_pending(app);
      } else if (!ready_announced) {
        const auto age = pending_update_age(app);
        if (age && announcement_due(*age)) {
          ready_announced = true;
          try {
            app.shell().emit(kReadyEvent, nullptr);
          } catch (const std::exception&) {
          }
        }
      }
    } else if (clock.monotonic() >= next_check) {
      // The period runs from the start of one check to the start of the next, whatever its outcome.
      next_check = clock.monotonic() + kCheckPeriod;
      co_await check_now(app, *context);
    }
    co_await clock.sleep(kTick);
  }
}

}  // namespace durnavel::autoupdate
