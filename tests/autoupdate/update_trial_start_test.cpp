// A version on trial as the program starts and ends, over a fake clock and a temporary installation: each
// start is counted on disk before anything else; only the page's request after a minute, answered on the
// window's thread, proves it; a proven start keeps it after ten minutes if its page still answers, or at a
// clean end; a clean end before the proof does not count; a start after too many failed ones switches back.
#include "autoupdate/update_trial_start.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "autoupdate/update_trial_file.hpp"
#include "autoupdate/updater_context.hpp"
#include "autoupdate/user_install.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/syncthing_harness.hpp"
#include "support/temp_dir.hpp"
#include "window/window_state.hpp"

namespace durnavel::autoupdate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TrialStart : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture log;
  shell::FakeShell shell{{dir.path() / "data", dir.path() / "logs"}};
  Runtime runtime{1, 1};
  test::FakeClock clock;
  config::AppConfig config;
  App app{shell, runtime, config};
  fs::path root = dir.path() / "install";
  std::vector<std::pair<std::string, int>> handed_over;  // (previous, pid) of each start after this one
  std::shared_ptr<window::WindowState> window =
      std::make_shared<window::WindowState>(window::LaunchReason::manual(), clock.clock());

  TrialStart() {
    for (const char* version : {"0.11.1", "0.11.2"}) {
      fs::create_directories(root / "versions" / version);
      std::ofstream(root / "versions" / version / "durnavel-sync") << "program";
    }
    fs::create_directory_symlink("versions/0.11.2", root / "current");
    auto context = std::make_shared<UpdaterContext>();
    context->clock = clock.clock();
    context->installation = [this] { return shell::InstallLayout{root, "0.11.2"}; };
    context->start_new_version = [this](const shell::InstallLayout&, const std::string& previous, int pid) {
      handed_over.emplace_back(previous, pid);
    };
    app.state().manage(context);
    app.state().manage(window);
  }
  ~TrialStart() override { runtime.stop(); }
  void pass(std::chrono::seconds by) {
    clock.advance(by);
    clock.settle(runtime);
  }
  bool logged(const std::string& text) const { return !log.lines_with(text).empty(); }
  // Time passes second by second, the window's thread and the page answering whatever is asked of them.
  void run_healthy(std::chrono::seconds time) {
    for (auto passed = 0s; passed < time; passed += 1s) {
      pass(1s);
      shell.run_ui();
      shell.answer_page();
    }
  }
  void not_kept_while_the_page_is_silent(bool window_answers);
  // Proven at 64 s, its window's thread answering throughout, its page as told; quit at three minutes.
  void quit_three_minutes_in(bool page_answers) {
    store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 0});
    ASSERT_FALSE(begin_start_or_roll_back(app));
    clock.await_sleeping(1);
    pass(64s);
    ASSERT_TRUE(confirm_trial_start(app));
    for (auto passed = 0s; passed < 116s; passed += 1s) {
      pass(1s);
      shell.run_ui();
      if (page_answers) shell.answer_page();
    }
    end_trial_start_cleanly(app);
  }
  // `answered`: the window's thread took the request to end up (not blocked).
  void end_cleanly_after(std::chrono::seconds ran, bool prove, bool answered = true) {
    store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 1});
    ASSERT_FALSE(begin_start_or_roll_back(app));
    clock.await_sleeping(1);
    pass(ran);
    if (prove) {
      ASSERT_TRUE(confirm_trial_start(app));
    }
    if (answered)
      end_trial_start_cleanly(app);
    else
      end_trial_start_unanswered(app);
  }
};

TEST_F(TrialStart, OnlyThePagesRequestAfterAMinuteProvesItAndAProvenStartIsKeptLater) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 1});  // one start already failed
  EXPECT_FALSE(begin_start_or_roll_back(app));
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 2})) << "counted before it runs";
  clock.await_sleeping(1);
  pass(59s);
  EXPECT_FALSE(confirm_trial_start(app)) << "proven before a minute";
  // A page marked ready (by the watchdog, say) proves nothing.
  window->webview_ready = true;
  pass(10min - 59s);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 2})) << "kept without the page's word";

  // A later proof, past the keeping time, keeps it at once.
  EXPECT_TRUE(confirm_trial_start(app));
  ASSERT_TRUE(test::eventually([&] { return logged("update: 0.11.2 works; keeping it"); }));
  EXPECT_EQ(read_trial_record(root), std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
  EXPECT_TRUE(handed_over.empty());
  EXPECT_FALSE(shell.exit_code());
}

// The ten minutes are written out here, not read from the code: a changed keeping time is caught.
TEST_F(TrialStart, AStartProvenAtAMinuteStillCountsUntilItHasRunTenMinutes) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 0});
  EXPECT_FALSE(begin_start_or_roll_back(app));
  clock.await_sleeping(1);
  pass(60s);
  EXPECT_TRUE(confirm_trial_start(app));
  EXPECT_TRUE(logged("update: 0.11.2 proved itself"));
  // A healthy window and page all along; a crash now (at 70 s, say, or at 599 s) leaves the start counted as
  // failed.
  run_healthy(10min - 60s - 1s);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1}));
  EXPECT_FALSE(logged("update: 0.11.2 works; keeping it"));
  run_healthy(1s + 5s);  // asked at ten minutes, the page answering within its five seconds
  ASSERT_TRUE(test::eventually([&] { return logged("update: 0.11.2 works; keeping it"); }));
  EXPECT_EQ(read_trial_record(root), std::nullopt);
}

// Proven at 64 s, then its window's thread blocked or its page hung (its web process stopped, say) from
// 77 s: the proof no longer holds at the keep. `window_answers`: the window's thread still takes work up.
void TrialStart::not_kept_while_the_page_is_silent(bool window_answers) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 0});
  EXPECT_FALSE(begin_start_or_roll_back(app));
  clock.await_sleeping(1);
  pass(64s);
  EXPECT_TRUE(confirm_trial_start(app));
  run_healthy(13s);
  pass(10min - 77s);
  clock.await_sleeping(1);
  if (window_answers) shell.run_ui();  // the page is asked; it does not answer
  pass(5s);
  ASSERT_TRUE(test::eventually(
      [&] { return logged("update: 0.11.2 proved itself, but its page does not answer; not keeping it"); }));
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1})) << "kept with its page silent";
  EXPECT_FALSE(logged("update: 0.11.2 works; keeping it"));

  // Still silent a minute later; then it answers again, and the next ask keeps it.
  clock.await_sleeping(1);
  pass(60s);
  clock.await_sleeping(1);
  if (window_answers) shell.run_ui();
  pass(5s);
  clock.await_sleeping(1);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1}));
  shell.run_ui();
  shell.answer_page();  // the answers to the earlier asks come late: they keep nothing
  pass(1s);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1}));
  pass(59s);
  clock.await_sleeping(1);
  shell.run_ui();
  shell.answer_page();
  pass(5s);
  ASSERT_TRUE(test::eventually([&] { return logged("update: 0.11.2 works; keeping it"); }));
  EXPECT_EQ(read_trial_record(root), std::nullopt);
}

TEST_F(TrialStart, AProvenStartWhoseWindowFrozeSinceIsNotKeptUntilItAnswersAgain) {
  not_kept_while_the_page_is_silent(false);
}

TEST_F(TrialStart, AProvenStartWhosePageHangsBehindAnAnsweringWindowIsNotKeptUntilItAnswersAgain) {
  not_kept_while_the_page_is_silent(true);
}

// Proven at 64 s, then quit at three minutes, long before the keep: kept only when its page still answered
// the round trips asked of it since; a page that hung after its proof keeps nothing, and the start counts.
TEST_F(TrialStart, AQuitAfterTheProofKeepsAStartWhosePageStillAnswers) {
  quit_three_minutes_in(true);
  EXPECT_EQ(read_trial_record(root), std::nullopt);
}

TEST_F(TrialStart, AQuitAfterTheProofOfAStartWhosePageHungSinceKeepsNothing) {
  quit_three_minutes_in(false);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1})) << "not kept, counted";
  EXPECT_TRUE(
      logged("update: 0.11.2 proved itself, but its page stopped answering; the start counts as failed"));
}

// A start counted as the second, ended by request after `ran`, proven or not: what the record becomes.
TEST_F(TrialStart, AQuitBeforeTheProofDoesNotCount) {
  end_cleanly_after(10s, false);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1}));
  EXPECT_TRUE(
      logged("update: 0.11.2 ended by request before it could prove itself; this start does not count"));
}

TEST_F(TrialStart, AQuitOfAStartThatNeverProvedItselfCountsAsFailed) {
  end_cleanly_after(kConfirmAfter + kProofGrace, false);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 2}));
  EXPECT_TRUE(logged("update: 0.11.2 ended without proving itself; the start counts as failed"));
}

TEST_F(TrialStart, AQuitAfterTheProofKeepsTheVersion) {
  end_cleanly_after(70s, true);
  EXPECT_EQ(read_trial_record(root), std::nullopt);
  EXPECT_TRUE(logged("update: 0.11.2 works and ended cleanly; keeping it"));
}

// A window that froze after the proof did not answer log-out's SIGTERM: the proof no longer holds.
TEST_F(TrialStart, AnEndTheBlockedWindowDidNotAnswerIsAnUnprovenQuit) {
  end_cleanly_after(kConfirmAfter + kProofGrace + 10s, true, false);
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 2})) << "not kept, counted as failed";
  EXPECT_TRUE(logged("update: 0.11.2 ended without proving itself; the start counts as failed"));
}

TEST_F(TrialStart, AfterTooManyFailedStartsThePreviousVersionTakesOver) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", kFailedStartsBeforeRollBack});
  EXPECT_TRUE(begin_start_or_roll_back(app));
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.1");
  EXPECT_EQ(rolled_back_version(root), "0.11.2") << "skipped until a newer one is offered";
  EXPECT_EQ(read_trial_record(root), std::nullopt);
  EXPECT_EQ(handed_over, (decltype(handed_over){{"0.11.1", static_cast<int>(::getpid())}}));
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_TRUE(logged("update: 0.11.2 ended 3 starts before working; going back to 0.11.1"));

  // A start of the rolled-back version that raced the roll-back hands over to the version now current.
  handed_over.clear();
  shell::FakeShell second_shell{{dir.path() / "data", dir.path() / "logs"}};
  App second{second_shell, runtime, config};
  second.state().manage(app.state().try_get<UpdaterContext>());
  EXPECT_TRUE(begin_start_or_roll_back(second));
  EXPECT_EQ(handed_over, (decltype(handed_over){{"0.11.1", static_cast<int>(::getpid())}}));
  EXPECT_EQ(second_shell.exit_code(), 0);
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.1");
}

TEST_F(TrialStart, AStartWaitsWhileAnotherHoldsTheInstallation) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 0});
  auto held = lock_installation(root, 0ms);
  ASSERT_GE(held.get(), 0);
  std::atomic<bool> done{false};
  std::thread start([&] {
    begin_start_or_roll_back(app);
    done = true;
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(done) << "decided while another held the installation";
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 0}));
  held = UniqueFd();
  start.join();
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1}));
}

TEST_F(TrialStart, AFaultyRecordIsLoggedAndKeepsTheVersionOnTrial) {
  std::ofstream(root / kTrialFile) << R"({"version":"0.11.2","previous":"../../x","starts":-5})";
  EXPECT_FALSE(begin_start_or_roll_back(app));
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 1}));
  EXPECT_TRUE(check_trial_file(root).faults.empty()) << "written again whole";
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2") << "never switched outside versions/";
  EXPECT_TRUE(logged("update: the trial record is faulty"));
  EXPECT_TRUE(logged("keeping 0.11.2 on trial"));
}

// A full disk, as far as writing goes: no file may grow (the log's lines are lost meanwhile too).
class NoFileMayGrow {
 public:
  NoFileMayGrow() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoFileMayGrow() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

TEST_F(TrialStart, AStartThatCannotBeCountedRunsThePreviousVersionInstead) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 1});
  {
    NoFileMayGrow full;
    EXPECT_TRUE(begin_start_or_roll_back(app));
  }
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.1");
  EXPECT_EQ(handed_over, (decltype(handed_over){{"0.11.1", static_cast<int>(::getpid())}}));
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(rolled_back_version(root), "") << "not judged: the update may try it again";
  EXPECT_EQ(read_trial_record(root), std::nullopt);
}

TEST_F(TrialStart, WithoutATrialOrAnInstallationNothingHappens) {
  EXPECT_FALSE(begin_start_or_roll_back(app));
  EXPECT_FALSE(fs::exists(root / kTrialFile));
  EXPECT_TRUE(confirm_trial_start(app)) << "nothing to prove: the page need not ask again";
  end_trial_start_cleanly(app);
  EXPECT_FALSE(fs::exists(root / kTrialFile));
  app.state().try_get<UpdaterContext>()->installation = []() -> shell::InstallLayout {
    throw std::runtime_error("this build cannot update itself: it is not a per-user installation");
  };
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", kFailedStartsBeforeRollBack});
  EXPECT_FALSE(begin_start_or_roll_back(app));
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
  EXPECT_FALSE(shell.exit_code());
}

}  // namespace
}  // namespace durnavel::autoupdate
