// The update loop over a fake clock: when it checks, when it holds and installs, and when it tells the page.
// The feed is a scripted check; the install is the real one, into a temporary installation root, with a
// package that is not an archive, so every install here is refused (before the engine would stop) and
// logged.
#include <gtest/gtest.h>

#include "autoupdate/auto_update.hpp"
#include "autoupdate/pending_update_slot.hpp"
#include "autoupdate/updater_context.hpp"
#include "base/failure.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "window/main_window.hpp"
#include "window/window_state.hpp"

namespace durnavel::autoupdate {
namespace {

using namespace std::chrono_literals;

class UpdateSchedule : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture log;
  shell::FakeShell shell{{dir.path() / "data", dir.path() / "logs"}};
  Runtime runtime{1, 1};  // one thread, so that the fake clock can tell when woken tasks are done
  test::FakeClock clock;
  config::AppConfig config;
  App app{shell, runtime, config};
  std::shared_ptr<window::WindowState> window_state =
      std::make_shared<window::WindowState>(window::LaunchReason::manual(), clock.clock());
  // What the next checks answer, in order; an empty script answers "nothing newer".
  std::vector<std::function<std::optional<ReadyUpdate>()>> script;
  std::vector<std::chrono::seconds> checked_at;  // fake seconds since start
  const test::FakeClock::Monotonic::time_point start = clock.monotonic();

  UpdateSchedule() {
    auto context = std::make_shared<UpdaterContext>();
    context->clock = clock.clock();
    context->check = [this](App&) -> Task<std::optional<ReadyUpdate>> {
      checked_at.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock.monotonic() - start));
      if (script.empty()) co_return std::nullopt;
      auto next = script.front();
      script.erase(script.begin());
      co_return next();
    };
    const auto root = dir.path() / "install";
    std::filesystem::create_directories(root / "versions" / "0.11.1");
    std::filesystem::create_directory_symlink("versions/0.11.1", root / "current");
    // What an install killed while unpacking left.
    std::filesystem::create_directories(root / ".staging-k1LLed/share");
    context->installation = [root] { return shell::InstallLayout{root, "0.11.1"}; };
    context->start_new_version = [](const shell::InstallLayout&, const std::string&, int) {};
    app.state().manage(context);
    app.state().manage(window_state);
    start_auto_update(app);
    clock.await_sleeping(1);
  }
  ~UpdateSchedule() override {
    window::set_install_pending({});
    runtime.stop();
  }

  // Moves the clock on and waits until the loop sleeps again.
  void pass(std::chrono::seconds by) {
    clock.advance(by);
    clock.await_sleeping(1);
    clock.settle(runtime);
  }
  // Moves on tick by tick until `at` seconds after start.
  void run_until(std::chrono::seconds at) {
    while (clock.monotonic() - start < at) pass(60s);
  }
  static std::optional<ReadyUpdate> found() {
    return ReadyUpdate{{"0.11.1", "0.11.2"}, PackageBytes{'n', 'o', 't', ' ', 't', 'a', 'r'}};
  }
  std::size_t lines(const std::string& text) const { return log.lines_with(text).size(); }
};

TEST_F(UpdateSchedule, AStartClearsWhatAnInterruptedInstallLeft) {
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "install/.staging-k1LLed"));
  EXPECT_TRUE(checked_at.empty()) << "before the first check";
}

TEST_F(UpdateSchedule, ChecksAMinuteAfterStartThenEverySixHoursFromTheStartOfTheLast) {
  script.push_back([]() -> std::optional<ReadyUpdate> { throw Failure("download x: server answered 500"); });
  pass(59s);
  EXPECT_TRUE(checked_at.empty());
  pass(1s);
  run_until(60s + 21600s + 60s);
  EXPECT_EQ(checked_at, (std::vector<std::chrono::seconds>{60s, 21660s}));
  EXPECT_EQ(lines("update check failed: download x: server answered 500"), 1u);
  EXPECT_EQ(lines("update: up to date"), 1u);
}

TEST_F(UpdateSchedule, HoldsWhileTheUserIsBusyAnnouncesOnceAfterADayAndInstallsWhenFree) {
  window_state->ui_busy = true;
  script.push_back(found);
  pass(60s);  // the check at 60 s stores the download
  EXPECT_EQ(lines("update: 0.11.2 downloaded, waiting for the window to be free"), 1u);
  EXPECT_TRUE(has_pending_update(app));

  // Exactly a day old at 86,460 s: not yet; at the next tick it is.
  run_until(86460s);
  EXPECT_TRUE(shell.emitted("update:ready").empty());
  EXPECT_EQ(checked_at.size(), 1u) << "no check while an update is pending";
  pass(60s);
  ASSERT_EQ(shell.emitted("update:ready").size(), 1u);
  EXPECT_TRUE(shell.emitted("update:ready")[0].payload.is_null());
  run_until(86460s + 3600s);
  EXPECT_EQ(shell.emitted("update:ready").size(), 1u);
  EXPECT_EQ(lines("update: install failed:"), 0u);

  window_state->ui_busy = false;  // the window is hidden: free
  pass(60s);
  EXPECT_EQ(lines("update: install failed: install: unreadable package"), 2u)
      << "by the install and the loop";
  EXPECT_FALSE(has_pending_update(app));

  // A later download that waits again is never announced a second time in this run.
  window_state->ui_busy = true;
  script.push_back(found);
  run_until(86460s + 3600s + 21600s + 86400s + 600s);
  EXPECT_EQ(checked_at.size(), 2u);
  EXPECT_EQ(shell.emitted("update:ready").size(), 1u);
}

TEST_F(UpdateSchedule, AFreeWindowInstallsAFreshDownloadAtOnceAndAVisibleUsedOneWaits900Seconds) {
  script.push_back(found);
  pass(60s);
  EXPECT_EQ(lines("waiting for the window to be free"), 0u);
  EXPECT_EQ(lines("update: install failed:"), 2u) << "by the install and the loop";

  // Six hours on, the window is visible and used: the download waits until the use is 900 s old.
  shell.set_visible(true);
  script.push_back(found);
  run_until(21600s);
  window_state->record_activity();
  const auto used_at = clock.monotonic();
  pass(60s);
  EXPECT_EQ(lines("waiting for the window to be free"), 1u);
  while (clock.monotonic() - used_at < 900s) {
    EXPECT_EQ(lines("update: install failed:"), 2u) << "still in use";
    pass(60s);
  }
  EXPECT_EQ(lines("update: install failed:"), 4u);
}

}  // namespace
}  // namespace durnavel::autoupdate
