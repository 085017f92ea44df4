// A version on trial as the program starts, over a fake clock and a temporary installation: each start is
// counted on disk before anything else, a minute of running with the page loaded confirms it, and a start
// after too many failed ones switches back and hands over to the previous version.
#include "autoupdate/update_trial_start.hpp"

#include <gtest/gtest.h>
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
};

TEST_F(TrialStart, EachStartIsCountedAndAMinuteWithThePageLoadedConfirmsIt) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 1});  // one start already failed
  EXPECT_FALSE(begin_start_or_roll_back(app));
  EXPECT_EQ(read_trial_record(root), (TrialRecord{"0.11.2", "0.11.1", 2})) << "counted before it runs";
  clock.await_sleeping(1);
  pass(59s);
  EXPECT_TRUE(read_trial_record(root)) << "confirmed before a minute";
  pass(1s);
  clock.await_sleeping(1);
  EXPECT_TRUE(read_trial_record(root)) << "confirmed before its page loaded";
  window->webview_ready = true;
  pass(5s);
  // (The line comes once the record is gone.)
  ASSERT_TRUE(test::eventually([&] { return !log.lines_with("update: 0.11.2 works; keeping it").empty(); }));
  EXPECT_EQ(read_trial_record(root), std::nullopt);
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.2");
  EXPECT_TRUE(handed_over.empty());
  EXPECT_FALSE(shell.exit_code());
}

TEST_F(TrialStart, AfterTooManyFailedStartsThePreviousVersionTakesOver) {
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", kFailedStartsBeforeRollBack});
  EXPECT_TRUE(begin_start_or_roll_back(app));
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.11.1");
  EXPECT_EQ(rolled_back_version(root), "0.11.2") << "skipped until a newer one is offered";
  EXPECT_EQ(read_trial_record(root), std::nullopt);
  EXPECT_EQ(handed_over, (decltype(handed_over){{"0.11.1", static_cast<int>(::getpid())}}));
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(log.lines_with("update: 0.11.2 ended 3 starts before working; going back to 0.11.1").size(), 1u);
}

TEST_F(TrialStart, WithoutATrialOrAnInstallationNothingHappens) {
  EXPECT_FALSE(begin_start_or_roll_back(app));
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
