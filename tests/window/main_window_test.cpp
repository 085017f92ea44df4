#include "window/main_window.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "shell/fake/fake_shell.hpp"
#include "support/fake_clock.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/program_runtime.hpp"
#include "support/temp_dir.hpp"
#include "window/relaunch_marker.hpp"
#include "window/window_state.hpp"

namespace durnavel::window {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
const Calls kShown{"show", "unminimize", "focus"};

class MainWindow : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture log;
  shell::FakeShell shell{{dir.path() / "data", dir.path() / "logs"}};
  Runtime runtime{1, 1};  // one thread, so that the fake clock can tell when woken tasks are done
  test::FakeClock clock;  // after the runtime: its sleeping timers go before the runtime does
  config::AppConfig config;
  App app{shell, runtime, config};

  ~MainWindow() override {
    set_install_pending({});
    runtime.stop();
  }

  std::shared_ptr<WindowState> start(LaunchReason launch) {
    auto state = std::make_shared<WindowState>(launch, clock.clock());
    app.state().manage(state);
    return state;
  }

  std::vector<bool> visibility_events() const {
    std::vector<bool> out;
    for (const auto& e : shell.emitted("window:visibility")) out.push_back(e.payload.get<bool>());
    return out;
  }

  std::size_t watchdog_lines() const { return log.lines_with("window: webview not ready").size(); }
};

TEST_F(MainWindow, FirstReadyShowsTheWindowOnlyForAManualOrVisibleStart) {
  const std::pair<LaunchReason, bool> cases[] = {
      {LaunchReason::manual(), true},
      {LaunchReason::after_update(true), true},
      {LaunchReason::autostart(), false},
      {LaunchReason::after_update(false), false},
  };
  for (const auto& [launch, shows] : cases) {
    test::TempDir data;
    shell::FakeShell fake{{data.path(), data.path()}};
    App own{fake, runtime, config};
    auto state = std::make_shared<WindowState>(launch, clock.clock());
    own.state().manage(state);

    ui_ready(own);
    EXPECT_TRUE(state->webview_ready) << describe(launch);
    EXPECT_EQ(fake.window_calls(), shows ? kShown : Calls{}) << describe(launch);
    EXPECT_EQ(fake.emitted("window:visibility").size(), shows ? 1u : 0u) << describe(launch);
    EXPECT_EQ(state->last_activity().has_value(), shows) << describe(launch);

    ui_ready(own);  // only the first call of the process acts
    EXPECT_EQ(fake.window_calls().size(), shows ? 3u : 0u) << describe(launch);
    EXPECT_EQ(clock.sleeping(), 0u);
  }
}

TEST_F(MainWindow, ShowBeforeReadyIsRememberedAndDoneAtReadyAndTheWatchdogThenDoesNothing) {
  // Started at logon; the tray's open at 1 s, the page ready at 2 s.
  auto state = start(LaunchReason::autostart());
  clock.advance(1s);
  show_main(app);
  EXPECT_TRUE(state->show_requested);
  EXPECT_TRUE(shell.window_calls().empty());
  clock.await_sleeping(1);

  clock.advance(1s);
  ui_ready(app);
  EXPECT_EQ(shell.window_calls(), kShown);
  EXPECT_EQ(visibility_events(), std::vector<bool>{true});

  clock.advance(2s);  // the watchdog's 3 s are up at 4 s
  clock.settle(runtime);
  EXPECT_EQ(shell.run_ui(), 0);
  EXPECT_EQ(shell.window_calls(), kShown);
  EXPECT_EQ(watchdog_lines(), 0u);
}

TEST_F(MainWindow, WatchdogShowsTheWindowOnceWhenThePageNeverReportsReady) {
  auto state = start(LaunchReason::manual());
  show_main(app);
  show_main(app);  // open clicked twice: two watchdogs
  clock.await_sleeping(2);

  clock.advance(2999ms);
  clock.settle(runtime);
  EXPECT_FALSE(state->webview_ready);
  EXPECT_EQ(clock.sleeping(), 2u);

  clock.advance(1ms);
  clock.settle(runtime);
  EXPECT_TRUE(state->webview_ready);
  EXPECT_EQ(shell.run_ui(), 1);  // the show reaches the window on the UI thread
  EXPECT_EQ(shell.window_calls(), kShown);
  EXPECT_EQ(visibility_events(), std::vector<bool>{true});
  const auto lines = log.lines_with("window: webview not ready");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(
      lines[0].find("[durnavel_sync_lib::window][WARN] window: webview not ready after 3s; showing anyway"),
      std::string::npos);

  ui_ready(app);  // late: the watchdog already took the readiness
  EXPECT_EQ(shell.window_calls().size(), 3u);
}

TEST_F(MainWindow, ShowWhenReadyIsImmediateAndRecordsActivity) {
  auto state = start(LaunchReason::autostart());
  ui_ready(app);
  EXPECT_FALSE(state->last_activity());
  shell.set_visible(true);

  clock.advance(10s);
  show_main(app);
  EXPECT_EQ(shell.window_calls(), kShown);
  EXPECT_EQ(state->last_activity(), clock.monotonic());
  EXPECT_EQ(clock.sleeping(), 0u);
  EXPECT_TRUE(should_wait(app));  // shown means in use for the next 900 s
  clock.advance(900s);
  EXPECT_FALSE(should_wait(app));
}

TEST_F(MainWindow, SecondStartShowsUnlessMinimized) {
  auto state = start(LaunchReason::autostart());
  on_second_instance(app, {"/usr/bin/durnavel-sync", "--minimized"}, "/home/u");
  EXPECT_FALSE(state->show_requested);
  EXPECT_EQ(clock.sleeping(), 0u);

  // Before the page is ready the show is remembered...
  on_second_instance(app, {"/usr/bin/durnavel-sync"}, "/home/u");
  EXPECT_TRUE(state->show_requested);
  clock.await_sleeping(1);
  EXPECT_TRUE(shell.window_calls().empty());
  ui_ready(app);
  EXPECT_EQ(shell.window_calls(), kShown);

  // ...afterwards it is immediate; "--minimized" still does nothing.
  on_second_instance(app, {"/usr/bin/durnavel-sync", "--minimized"}, "/");
  EXPECT_EQ(shell.window_calls().size(), 3u);
  on_second_instance(app, {"/usr/bin/durnavel-sync", "--other"}, "/");
  EXPECT_EQ(shell.window_calls().size(), 6u);
}

TEST_F(MainWindow, CloseIsVetoedAndHidesTheWindowAndInstallsAWaitingUpdate) {
  auto state = start(LaunchReason::manual());
  state->ui_busy = true;  // the install after a hide does not ask whether the user is busy
  std::promise<void> installed;
  set_install_pending([&](App& given) -> Task<void> {
    EXPECT_EQ(&given, &app);
    installed.set_value();
    co_return;
  });
  shell.set_visible(true);

  EXPECT_TRUE(on_window_event(app, shell::WindowEvent::CloseRequested));
  EXPECT_EQ(shell.window_calls(), Calls{"hide"});
  EXPECT_EQ(shell.window_visible(), false);
  EXPECT_EQ(visibility_events(), std::vector<bool>{false});
  EXPECT_EQ(installed.get_future().wait_for(10s), std::future_status::ready);
}

TEST_F(MainWindow, HidingWithoutSelfUpdateInstallsNothing) {
  hide_main(app);  // no WindowState either: hiding does not need it
  EXPECT_EQ(shell.window_calls(), Calls{"hide"});
  EXPECT_EQ(visibility_events(), std::vector<bool>{false});
}

// The observer (the engine's event loop, in the program) hears of every show and hide the page hears of,
// whatever asked for it: the page's readiness, a second start, the window's close.
TEST_F(MainWindow, TheVisibilityObserverHearsEveryShowAndHide) {
  auto state = start(LaunchReason::manual());
  std::vector<bool> heard;
  state->set_visibility_observer([&](bool shown) { heard.push_back(shown); });
  ui_ready(app);
  on_window_event(app, shell::WindowEvent::CloseRequested);
  on_second_instance(app, {}, "");
  hide_main(app);
  EXPECT_EQ(heard, visibility_events());
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}

TEST_F(MainWindow, FocusRecordsActivityOtherEventsDoNothing) {
  auto state = start(LaunchReason::manual());
  EXPECT_FALSE(on_window_event(app, shell::WindowEvent::Unfocused));
  EXPECT_FALSE(state->last_activity());
  clock.advance(5s);
  EXPECT_FALSE(on_window_event(app, shell::WindowEvent::Focused));
  EXPECT_EQ(state->last_activity(), clock.monotonic());
  EXPECT_TRUE(shell.window_calls().empty());
}

TEST(ShouldWait, BusyOrVisibleAndUsedWithinTheLast900WholeSeconds) {
  const auto now = Clock::Monotonic::time_point{} + std::chrono::hours(10);
  struct Case {
    const char* name;
    bool busy, visible;
    std::optional<Clock::Monotonic::duration> idle;
    bool wait;
  };
  const Case cases[] = {
      {"busy, hidden, never used", true, false, std::nullopt, true},
      {"visible, used 899 s ago", false, true, 899s, true},
      {"visible, used 899.9 s ago", false, true, 899900ms, true},
      {"visible, used 900 s ago", false, true, 900s, false},
      {"visible, used just now", false, true, 0s, true},
      {"visible, never used", false, true, std::nullopt, false},
      {"hidden, used just now", false, false, 0s, false},
  };
  for (const auto& c : cases) {
    const auto last = c.idle ? std::optional(now - *c.idle) : std::nullopt;
    EXPECT_EQ(should_wait_decision(c.busy, c.visible, last, now), c.wait) << c.name;
  }
}

TEST_F(MainWindow, ShouldWaitReadsTheBusyFlagTheWindowAndTheLastActivity) {
  EXPECT_FALSE(should_wait(app));  // no WindowState
  start(LaunchReason::manual());
  set_ui_busy(app, true);
  EXPECT_TRUE(should_wait(app));
  set_ui_busy(app, false);  // the last call wins
  EXPECT_FALSE(should_wait(app));

  shell.set_visible(true);
  EXPECT_FALSE(should_wait(app));  // never used
  ui_activity(app);
  clock.advance(899s);
  EXPECT_TRUE(should_wait(app));
  shell.set_window_exists(false);  // a missing window counts as hidden
  EXPECT_FALSE(should_wait(app));
}

TEST_F(MainWindow, WithoutWindowStateCommandsDoNothingButVisibilityStillAnswers) {
  ui_ready(app);
  ui_activity(app);
  set_ui_busy(app, true);
  show_main(app);
  EXPECT_TRUE(shell.window_calls().empty());
  EXPECT_TRUE(shell.emitted().empty());
  EXPECT_FALSE(window_visible(app));
  shell.set_visible(true);
  EXPECT_TRUE(window_visible(app));
  shell.set_window_exists(false);
  EXPECT_FALSE(window_visible(app));
}

TEST_F(MainWindow, RelaunchMarkerRecordsVisibilityAndTimeAndIsRemoved) {
  start(LaunchReason::manual());
  const auto file = dir.path() / "data" / "relaunch.json";
  auto read = [&] { return test::read_file(file); };

  shell.set_visible(true);
  write_relaunch_marker(app);  // the data folder does not exist yet
  EXPECT_EQ(read(), R"({"visible":true,"at":1740821400})");

  shell.set_window_exists(false);
  clock.advance(5s);
  write_relaunch_marker(app);
  EXPECT_EQ(read(), R"({"visible":false,"at":1740821405})");

  // The next start within 600 s follows the update.
  EXPECT_EQ(read_launch_reason(dir.path() / "data", {"x", "--minimized"}, clock.wall() + 595s),
            LaunchReason::after_update(false));

  write_relaunch_marker(app);
  remove_relaunch_marker(app);
  EXPECT_FALSE(std::filesystem::exists(file));
  remove_relaunch_marker(app);  // nothing to remove: still fine
}

TEST(RelaunchMarker, FailuresAreIgnored) {
  test::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  for (const auto& data : {std::filesystem::path{}, dir.path() / "file" / "below"}) {
    shell::FakeShell shell{{data, data}};
    App app{shell, runtime, config};
    write_relaunch_marker(app);
    remove_relaunch_marker(app);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace durnavel::window
