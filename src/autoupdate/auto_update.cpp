#include "autoupdate/auto_update.hpp"

#include "autoupdate/pending_update_slot.hpp"
#include "base/log.hpp"

namespace durnavel::autoupdate {

constexpr auto kFirstCheckDelay = std::chrono::seconds(60);

void start_auto_update(App& app) {
  app.state().manage(std::make_shared<PendingUpdateSlot>());
  app.runtime().spawn(auto_update_loop(app), log::target::autoupdate);
}

Task<void> auto_update_loop(App& app) {
  (void)app;
  co_await sleep_for(kFirstCheckDelay);
  // The update check, download and install come with the self-update feature.
}

}  // namespace durnavel::autoupdate
