#include "autoupdate/update_trial_start.hpp"

#include <fmt/chrono.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "autoupdate/update_trial_file.hpp"
#include "autoupdate/updater_context.hpp"
#include "autoupdate/user_install.hpp"
#include "base/log.hpp"

namespace durnavel::autoupdate {

namespace {

using log::target::autoupdate;

// How long a start waits for an install or another start to let go of the installation.
constexpr std::chrono::seconds kStartLockWait{15};
// How long the record's later changes wait for it; they give up rather than hold up the program.
constexpr std::chrono::seconds kRecordLockWait{2};

// This start of a version on trial, registered once it is counted.
struct TrialRun {
  TrialRun(shell::InstallLayout layout, Clock::Monotonic::time_point started)
      : layout(std::move(layout)), started(started) {}
  const shell::InstallLayout layout;
  const Clock::Monotonic::time_point started;
  std::atomic<bool> proven{false};   // the page asked, the window's thread answered
  std::atomic<bool> settled{false};  // the record has been changed for the end of this start
  // Asked since the proof, the page did not answer its last round trip: a clean end then keeps nothing.
  std::atomic<bool> page_silent{false};
};

// Changes the record under the installation's lock: `change` maps the record as taken to what it becomes.
// Answers the record as taken.
template <typename Change>
std::optional<TrialRecord> change_record(const shell::InstallLayout& layout, Change change) {
  const auto lock = lock_installation(layout.root, kRecordLockWait);
  const auto check = check_trial_file(layout.root);
  const auto next = change(check.record);
  if (next != check.record || !check.faults.empty()) store_trial_record(layout.root, next);
  return check.record;
}

void keep_version(TrialRun& run) {
  if (run.settled.exchange(true)) return;
  try {
    change_record(run.layout,
                  [&](const auto& record) { return after_confirmation(record, run.layout.version); });
    log::info(autoupdate, "update: {} works; keeping it", run.layout.version);
  } catch (const std::exception& failure) {
    run.settled = false;
    log::warn(autoupdate, "update: cannot keep {}: {}", run.layout.version, failure.what());
  }
}

Task<void> keep_now(App& app, std::shared_ptr<TrialRun> run) {
  co_await app.runtime().run_blocking([&] { keep_version(*run); });
}

// Whether the page answers a round trip through the web view within kPageAnswerLimit: the window's thread
// answering is not enough, the page's own process may hang behind it.
Task<bool> page_answers(App& app, const Clock& clock) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  app.shell().ask_page([answered] { *answered = true; });
  co_await clock.sleep(kPageAnswerLimit);
  co_return answered->load();
}

// A proven start keeps its version once it has run the updater's trial_keep_after, and only while its page
// still answers: the proof a minute in says nothing of a window or a page that froze since. Until then its
// page is asked every kKeepRetry, so that a clean end keeps only a start whose page answered its last round
// trip. An unproven one leaves it on trial.
Task<void> keep_when_proven(App& app, std::shared_ptr<TrialRun> run) {
  const auto context = updater_context(app);
  const auto keep_after = app.config().updater.trial_keep_after;
  bool told = false;
  while (!run->settled.load()) {
    const auto ran = context->clock.monotonic() - run->started;
    if (ran < keep_after) {
      co_await context->clock.sleep(std::min<Clock::Monotonic::duration>(kKeepRetry, keep_after - ran));
      if (run->proven.load() && !run->settled.load() &&
          context->clock.monotonic() - run->started < keep_after)
        run->page_silent = !co_await page_answers(app, context->clock);
      continue;
    }
    if (!run->proven.load()) co_return;
    if (co_await page_answers(app, context->clock)) {
      co_await keep_now(app, run);
      co_return;
    }
    run->page_silent = true;
    if (!std::exchange(told, true))
      log::warn(autoupdate, "update: {} proved itself, but its page does not answer; not keeping it",
                run->layout.version);
    co_await context->clock.sleep(kKeepRetry);
  }
}

// A start that cannot be counted never runs uncounted: the previous version runs instead, and the new one,
// not judged, stays installed for the update to try again. Answers true: this process ends.
bool go_back_uncounted(App& app, const UpdaterContext& context, const shell::InstallLayout& layout,
                       const TrialRecord& record, const std::string& why) {
  log::warn(autoupdate, "update: cannot count this start of {}: {}; going back to {} for now", layout.version,
            why, record.previous);
  try {
    switch_current(layout.root, record.previous);
    try {
      store_trial_record(layout.root, std::nullopt);
    } catch (const std::exception&) {
      // The previous version's own start drops the record.
    }
    context.start_new_version(layout, record.previous, static_cast<int>(::getpid()));
    app.shell().exit(0);
  } catch (const std::exception& failure) {
    log::warn(autoupdate, "update: cannot go back to {} either: {}; not running {} uncounted",
              record.previous, failure.what(), layout.version);
    app.shell().exit(1);
  }
  return true;
}

}  // namespace

bool begin_start_or_roll_back(App& app) {
  const auto context = updater_context(app);
  shell::InstallLayout layout;
  try {
    layout = context->installation();
  } catch (const std::exception&) {
    return false;  // a build that cannot update itself has no trial either
  }
  // Two starts never decide at once: one racing a roll-back sees it whole.
  const auto lock = lock_installation(layout.root, kStartLockWait);
  if (lock.get() < 0)
    log::warn(autoupdate, "update: {} stays locked; going on without its lock", layout.root.string());
  const auto check = check_trial_file(layout.root);
  if (!check.faults.empty()) {
    std::string faults;
    for (const auto& fault : check.faults) faults += (faults.empty() ? "" : "; ") + fault;
    log::warn(
        autoupdate, "update: the trial record is faulty ({}); {}", faults,
        check.record ? "keeping " + check.record->version + " on trial" : std::string("no version on trial"));
  }
  const auto& record = check.record;
  const auto current = installed_version(layout.root);
  const auto outcome = decide_start(record, layout.version, current, rolled_back_version(layout.root));
  try {
    switch (outcome.step) {
      case StartStep::Run:
        if (outcome.record != record || !check.faults.empty())
          store_trial_record(layout.root, outcome.record);
        return false;
      case StartStep::RunOnTrial: {
        // Counted before anything else can fail: a start that never proves itself stays counted.
        try {
          store_trial_record(layout.root, outcome.record);
        } catch (const std::exception& failure) {
          return go_back_uncounted(app, *context, layout, *record, failure.what());
        }
        log::info(autoupdate, "update: {} on trial, start {} of {}", layout.version, outcome.record->starts,
                  kFailedStartsBeforeRollBack + 1);
        auto run = std::make_shared<TrialRun>(layout, context->clock.monotonic());
        app.state().manage(run);
        app.runtime().spawn(keep_when_proven(app, run), autoupdate);
        return false;
      }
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
      case StartStep::HandOver:
        log::warn(autoupdate, "update: {} was rolled back; handing over to {}", layout.version, current);
        try {
          context->start_new_version(layout, current, static_cast<int>(::getpid()));
          app.shell().exit(0);
        } catch (const std::exception& failure) {
          log::warn(autoupdate, "update: cannot start {}: {}", current, failure.what());
          app.shell().exit(1);
        }
        return true;
    }
  } catch (const std::exception& failure) {
    log::warn(autoupdate, "update: trial of {}: {}", layout.version, failure.what());
  }
  return false;
}

bool confirm_trial_start(App& app) {
  const auto run = app.state().try_get<TrialRun>();
  if (!run) return true;  // nothing to prove: the page need not ask again
  const auto ran = updater_context(app)->clock.monotonic() - run->started;
  if (ran < kConfirmAfter) return false;
  if (!run->proven.exchange(true))
    log::info(autoupdate, "update: {} proved itself; kept once it has run {} or ends cleanly",
              run->layout.version, app.config().updater.trial_keep_after);
  // The page has just asked: it answers.
  if (ran >= app.config().updater.trial_keep_after) app.runtime().spawn(keep_now(app, run), autoupdate);
  return true;
}

namespace {

// The end of this start, asked for by the user or the session. `window_answered`: the window's thread took
// the request up; a blocked one proves nothing, whatever the start had proved before.
void end_trial_start_by_request(App& app, bool window_answered) {
  const auto run = app.state().try_get<TrialRun>();
  if (!run || run->settled.exchange(true)) return;
  const auto ran = updater_context(app)->clock.monotonic() - run->started;
  const bool proven = window_answered && run->proven.load() && !run->page_silent.load();
  const auto& version = run->layout.version;
  try {
    change_record(run->layout,
                  [&](const auto& record) { return after_clean_end(record, version, proven, ran); });
    if (proven)
      log::info(autoupdate, "update: {} works and ended cleanly; keeping it", version);
    else if (window_answered && run->proven.load())
      log::warn(autoupdate,
                "update: {} proved itself, but its page stopped answering; the start counts as failed",
                version);
    else if (ran < kConfirmAfter + kProofGrace)
      log::info(autoupdate,
                "update: {} ended by request before it could prove itself; this start does not count",
                version);
    else
      log::warn(autoupdate, "update: {} ended without proving itself; the start counts as failed", version);
  } catch (const std::exception& failure) {
    log::warn(autoupdate, "update: cannot record the end of {}: {}", version, failure.what());
  }
}

}  // namespace

void end_trial_start_cleanly(App& app) { end_trial_start_by_request(app, true); }

void end_trial_start_unanswered(App& app) { end_trial_start_by_request(app, false); }

}  // namespace durnavel::autoupdate
