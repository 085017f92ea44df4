#include "autoupdate/update_trial_start.hpp"

#include <unistd.h>

#include "autoupdate/update_trial_file.hpp"
#include "autoupdate/updater_context.hpp"
#include "autoupdate/user_install.hpp"
#include "base/log.hpp"
#include "window/window_state.hpp"

namespace durnavel::autoupdate {

namespace {

constexpr auto kPageCheckPause = std::chrono::seconds(5);

Task<void> confirm_when_working(App& app, shell::InstallLayout layout) {
  const auto context = updater_context(app);
  co_await context->clock.sleep(kConfirmAfter);
  while (true) {
    const auto window = app.state().try_get<window::WindowState>();
    if (window && window->webview_ready.load()) break;
    co_await context->clock.sleep(kPageCheckPause);
  }
  try {
    co_await app.runtime().run_blocking([&] {
      store_trial_record(layout.root, after_confirmation(read_trial_record(layout.root), layout.version));
    });
    log::info(log::target::autoupdate, "update: {} works; keeping it", layout.version);
  } catch (const std::exception& failure) {
    log::warn(log::target::autoupdate, "update: cannot confirm {}: {}", layout.version, failure.what());
  }
}

}  // namespace

bool begin_start_or_roll_back(App& app) {
  using log::target::autoupdate;
  const auto context = updater_context(app);
  shell::InstallLayout layout;
  try {
    layout = context->installation();
  } catch (const std::exception&) {
    return false;  // a build that cannot update itself has no trial either
  }
  const auto record = read_trial_record(layout.root);
  if (!record) return false;
  std::error_code ec;
  const bool previous_installed =
      std::filesystem::exists(layout.version_dir(record->previous) / shell::kExecutableName, ec);
  const auto outcome = decide_start(record, layout.version, previous_installed);
  try {
    switch (outcome.step) {
      case StartStep::Run:
        if (outcome.record != record) store_trial_record(layout.root, outcome.record);
        return false;
      case StartStep::RunOnTrial:
        // Counted before anything else can fail: a start that never confirms stays counted.
        store_trial_record(layout.root, outcome.record);
        log::info(autoupdate, "update: {} on trial, start {} of {}", layout.version, outcome.record->starts,
                  kFailedStartsBeforeRollBack + 1);
        app.runtime().spawn(confirm_when_working(app, layout), autoupdate);
        return false;
      case StartStep::RollBack:
        log::warn(autoupdate, "update: {} ended {} starts before working; going back to {}", layout.version,
                  record->starts, record->previous);
        // In this order, so that a kill between two steps leaves a state the next start finishes.
        record_rolled_back(layout.root, layout.version);
        switch_current(layout.root, record->previous);
        store_trial_record(layout.root, std::nullopt);
        context->start_new_version(layout, record->previous, static_cast<int>(::getpid()));
        app.shell().exit(0);
        return true;
    }
  } catch (const std::exception& failure) {
    log::warn(autoupdate, "update: trial of {}: {}", layout.version, failure.what());
  }
  return false;
}

}  // namespace durnavel::autoupdate
