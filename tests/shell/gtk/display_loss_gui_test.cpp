// The product's shell on an X server of its own, which then ends as at a log-out: the program ends with 75,
// its final exit run (a version on trial records the end there), and the script that starts a version on
// trial again reads that end as asked for. Status 1, GDK's own for a lost display, would read as a failed
// start, and an unproven version would be started once more into a session that has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "autoupdate/start_end.hpp"
#include "config/embedded_assets.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kChildFlag = "--shell-until-display-lost";

// An X server of its own, on a display number it chose.
struct PrivateDisplay {
  pid_t pid = -1;
  std::string name;

  PrivateDisplay() {
    int number[2];
    if (::pipe(number) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(number[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    ::close(number[1]);
    char text[32] = {};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof text) - 1) {
      const ssize_t n = ::read(number[0], text + got, sizeof text - 1 - got);
      if (n <= 0 || text[got + n - 1] == '\n') {
        got += n > 0 ? n : 0;
        break;
      }
      got += n;
    }
    ::close(number[0]);
    if (got > 1) name = ":" + std::string(text, static_cast<std::size_t>(got - 1));
  }
  // Ends the server as a log-out does.
  void end() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~PrivateDisplay() {
    if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
  }
};

// The exit status of `pid`, waited for up to `limit`; nullopt when it runs on (then it is killed).
std::optional<int> status_within(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

TEST(DisplayLoss, TheXServerEndingUnderTheWindowIsTheSessionsEndNotAFailedStart) {
  test::TempDir markers;
  PrivateDisplay x;
  ASSERT_FALSE(x.name.empty()) << "no X server of its own";
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DISPLAY", x.name.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ::execl(self.c_str(), self.c_str(), kChildFlag, markers.path().c_str(), nullptr);
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(markers.path() / "ready") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(markers.path() / "ready")) << "the window never came up";

  x.end();
  const auto status = status_within(child, 20s);
  ASSERT_TRUE(status) << "still running without its display";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 75);
  EXPECT_EQ(autoupdate::start_end_of(WEXITSTATUS(*status)), autoupdate::StartEnd::AskedFor)
      << "a version on trial would be started once more";
  EXPECT_TRUE(fs::exists(markers.path() / "ended")) << "the final exit did not run";
}

// The child: the product's shell, the page loading, until its display goes.
int run_shell_until_display_lost(const fs::path& markers) {
  GtkShell::prepare_process();
  const auto config = config::build_context(config::embedded_assets());
  GtkShell shell(config, {"durnavel-sync"});
  shell::Hooks hooks;
  hooks.setup = [&] { std::ofstream(markers / "ready") << "ready\n"; };
  hooks.on_run_event = [&](shell::RunEvent event) {
    if (event == shell::RunEvent::Exit) std::ofstream(markers / "ended") << "ended\n";
  };
  return shell.run(std::move(hooks));
}

}  // namespace
}  // namespace durnavel::gtk

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == durnavel::gtk::kChildFlag)
    return durnavel::gtk::run_shell_until_display_lost(argv[2]);
  int result = 0;
  {
    durnavel::test::TempDir home;  // nothing of the program's lands in the real home
    for (const auto& [name, folder] : {std::pair{"HOME", "home"},
                                       {"XDG_CONFIG_HOME", "config"},
                                       {"XDG_DATA_HOME", "data"},
                                       {"XDG_CACHE_HOME", "cache"},
                                       {"XDG_STATE_HOME", "state"},
                                       {"XDG_RUNTIME_DIR", "runtime"}}) {
      std::filesystem::create_directories(home.path() / folder);
      setenv(name, (home.path() / folder).c_str(), 1);
    }
    std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
