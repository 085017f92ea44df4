// The engine manager against the real syncthing: start, adoption, healing, stop, the options it imposes,
// and the failures of a start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "app/setup.hpp"
#include "base/failure.hpp"
#include "support/program_runtime.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/free_port.hpp"

namespace durnavel::syncthing {
namespace {

using namespace std::chrono_literals;
using test::EngineHarness;

std::string failure_of(EngineHarness& harness, Task<void> task) {
  return test::failure_of(harness.runtime, std::move(task));
}

std::string command_line(int pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

std::string recorded_port(const std::filesystem::path& home) {
  return read_file(home / ".gui-port").value_or("");
}

bool all_gone(const std::vector<int>& pids) {
  for (const int pid : pids) {
    if (::kill(pid, 0) == 0 && read_file("/proc/" + std::to_string(pid) + "/cmdline").value_or("") != "")
      return false;
  }
  return true;
}

bool disjoint(const std::vector<int>& a, const std::vector<int>& b) {
  for (const int x : a) {
    if (std::find(b.begin(), b.end(), x) != b.end()) return false;
  }
  return true;
}

// A run of the application in a child process that starts an engine on `home` and ends as abruptly as a
// kill, leaving the engine running. Call before the test makes any thread: the child starts its own.
bool start_engine_in_a_killed_run(const std::filesystem::path& home) {
  const pid_t child = ::fork();
  if (child == 0) {
    Runtime runtime = test::program_runtime();
    SyncthingManager manager(home, {.locate_engine = [] { return test::kSyncthing; },
                                    .start_event_loop = [](Runtime&, SyncthingManager&) {}});
    try {
      test::run_task(runtime, manager.ensure_running(runtime));
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ManagerEngine, StartsOncePushesOptionsAndStopsEveryProcess) {
  EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));

  const auto port = manager->gui_port();
  ASSERT_NE(port, 0);
  EXPECT_EQ(recorded_port(harness.app_home()), std::to_string(port));
  EXPECT_EQ(harness.event_loop_starts(), 1);
  const auto processes = manager->engine_processes();
  ASSERT_EQ(processes.size(), 2u) << "a monitor and its engine child";
  for (const int pid : processes) {
    const auto line = command_line(pid);
    EXPECT_NE(line.find("--gui-address=127.0.0.1:" + std::to_string(port)), std::string::npos) << line;
    EXPECT_EQ(line.find(manager->current_api_key()), std::string::npos)
        << "the key never goes on a command line";
  }

  const Json options = harness.run(manager->request(Method::Get, "/rest/config/options"));
  EXPECT_EQ(options.at("autoUpgradeIntervalH"), 0);
  EXPECT_EQ(options.at("globalAnnounceEnabled"), false);
  EXPECT_EQ(options.at("localAnnounceEnabled"), false);
  EXPECT_EQ(options.at("natEnabled"), false);
  EXPECT_EQ(options.at("relaysEnabled"), false);
  EXPECT_EQ(harness.run(manager->request(Method::Get, "/rest/config/folders")), Json::array())
      << "no default folder";

  // A second call adopts what runs: no new process, no second loop.
  harness.run(manager->ensure_running(harness.runtime));
  EXPECT_EQ(manager->engine_processes(), processes);
  EXPECT_EQ(harness.event_loop_starts(), 1);

  manager->stop_sidecar();
  EXPECT_TRUE(all_gone(processes));
  EXPECT_TRUE(harness.engine_processes().empty());
  EXPECT_EQ(manager->gui_port(), 0);
  EXPECT_EQ(recorded_port(harness.app_home()), std::to_string(port));
}

TEST(ManagerEngine, ASecondManagerAdoptsTheRunningEngineAndStopsItAtQuit) {
  EngineHarness harness;
  auto first = harness.manager();
  harness.run(first->ensure_running(harness.runtime));
  const auto running = harness.engine_processes();

  auto second = harness.manager();  // as after a restart of the application
  harness.run(second->ensure_running(harness.runtime));
  EXPECT_EQ(second->gui_port(), first->gui_port());
  EXPECT_TRUE(second->engine_processes().empty()) << "adopted, not started";
  EXPECT_EQ(harness.engine_processes(), running);
  harness.run(second->ping());

  // Quitting stops synchronisation, as the tray's item says, also for an adopted engine: it is asked to
  // shut down.
  second->stop_sidecar();
  EXPECT_TRUE(all_gone(running));
  EXPECT_TRUE(harness.log_lines("syncthing exited: code=Some(0)").size() == 1u) << "it shut down, not killed";
  EXPECT_EQ(second->gui_port(), 0);
  first->stop_sidecar();
}

// The application is killed: its engine keeps running with nobody reading its output, and the next run of
// the application adopts it.
TEST(ManagerEngine, AnEngineOutlivesAKilledApplicationAndIsAdoptedNextTime) {
  test::TempDir home_dir;  // made before any thread exists: the forked child starts its own
  const auto home = home_dir.path() / "syncthing";
  ASSERT_TRUE(start_engine_in_a_killed_run(home));
  const auto running = test::processes_with("--home=" + home.string());
  ASSERT_EQ(running.size(), 2u);

  EngineHarness harness;
  auto next = harness.manager(home);
  harness.run(next->ensure_running(harness.runtime));
  EXPECT_TRUE(next->engine_processes().empty()) << "adopted";
  // The engine writes log lines (a configuration change, an options push) and still answers.
  harness.run(next->request(Method::Patch, "/rest/config/options", Json{{"maxSendKbps", 1}}));
  harness.run(next->apply_options());
  std::this_thread::sleep_for(2s);
  harness.run(next->ping());
  EXPECT_EQ(test::processes_with("--home=" + home.string()), running);
  for (const int pid : running) ::kill(pid, SIGKILL);
  EXPECT_TRUE(test::eventually([&] { return all_gone(running); }));
}

TEST(ManagerEngine, HealsAfterEveryEngineProcessIsKilled) {
  EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const auto port = manager->gui_port();
  // A folder the options push must fix once the new engine runs (the configuration file keeps its delay).
  harness.run(manager->request(
      Method::Put, "/rest/config/folders/slow",
      Json{{"id", "slow"}, {"path", (harness.root() / "slow").string()}, {"fsWatcherDelayS", 10}}));
  const auto before = manager->engine_processes();
  for (const int pid : before) ::kill(pid, SIGKILL);
  ASSERT_TRUE(test::eventually([&] { return all_gone(before); }));

  const Json status = harness.run(manager->request_with_restart(Method::Get, "/rest/system/status"));
  EXPECT_TRUE(status.at("myID").is_string());
  EXPECT_EQ(manager->gui_port(), port) << "the recorded port is used again";
  EXPECT_TRUE(disjoint(manager->engine_processes(), before));
  EXPECT_EQ(harness.log_lines("syncthing is not answering; restarting the sidecar").size(), 1u);
  EXPECT_EQ(harness.log_lines("syncthing exited: code=None").size(), 1u);
  EXPECT_EQ(harness.run(manager->request(Method::Get, "/rest/config/options")).at("relaysEnabled"), false);
  EXPECT_EQ(harness.run(manager->request(Method::Get, "/rest/config/folders/slow")).at("fsWatcherDelayS"), 1)
      << "the options are pushed to the new engine";
}

TEST(ManagerEngine, KillingOnlyTheMonitorEndsItsChildAndTheNextCallHeals) {
  EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const auto before = manager->engine_processes();
  ::kill(before.front(), SIGKILL);  // the started process is the monitor
  ASSERT_TRUE(test::eventually([&] { return all_gone(before); })) << "the orphaned child is ended too";

  harness.run(manager->request_with_restart(Method::Get, "/rest/system/ping"));
  EXPECT_TRUE(disjoint(manager->engine_processes(), before));
  EXPECT_EQ(manager->engine_processes().size(), 2u);
}

TEST(ManagerEngine, TwoCallsFailingTogetherLeadToOneRestart) {
  EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const auto before = manager->engine_processes();
  for (const int pid : before) ::kill(pid, SIGKILL);
  ASSERT_TRUE(test::eventually([&] { return all_gone(before); }));

  auto a =
      test::start_task(harness.runtime, manager->request_with_restart(Method::Get, "/rest/system/status"));
  auto b =
      test::start_task(harness.runtime, manager->request_with_restart(Method::Get, "/rest/config/folders"));
  EXPECT_TRUE(a.get().is_object());
  EXPECT_TRUE(b.get().is_array());
  EXPECT_EQ(harness.log_lines("syncthing is not answering; restarting the sidecar").size(), 1u);
  EXPECT_EQ(harness.engine_processes().size(), 2u);
}

TEST(ManagerEngine, AHungEngineIsReplacedWithinTheProbeLimit) {
  EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const auto before = manager->engine_processes();
  for (const int pid : before) ::kill(pid, SIGSTOP);

  // A call made now hangs: the engine accepts the connection and never answers.
  auto hanging =
      test::start_task(harness.runtime, manager->request_with_restart(Method::Get, "/rest/system/status"));
  EXPECT_EQ(hanging.wait_for(1s), std::future_status::timeout);

  // The page's next start check finds it silent within the probe limit and replaces it.
  harness.run(manager->ensure_running(harness.runtime));
  EXPECT_TRUE(all_gone(before));
  EXPECT_TRUE(disjoint(manager->engine_processes(), before));
  // The hanging call lost its connection with the old engine, healed onto the new one and was repeated.
  ASSERT_EQ(hanging.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(hanging.get().at("myID").is_string());
  EXPECT_EQ(harness.event_loop_starts(), 1);
}

// Every request has a time limit: a frozen engine ends each call in a "no response" failure rather than
// holding the page's call (a listing, a folder status) for ever.
TEST(ManagerEngine, RequestsToAFrozenEngineEndWithinTheirLimit) {
  EngineHarness harness;
  auto manager = harness.manager({}, {.locate_engine = {}, .start_event_loop = {}, .request_limit = 1s});
  harness.run(manager->ensure_running(harness.runtime));
  const auto processes = manager->engine_processes();
  for (const int pid : processes) ::kill(pid, SIGSTOP);

  for (const std::string path : {"/rest/db/status?folder=x", "/rest/db/browse?folder=x&levels=0"}) {
    auto call = test::start_task(harness.runtime, manager->request(Method::Get, path));
    ASSERT_EQ(call.wait_for(10s), std::future_status::ready) << path;
    try {
      call.get();
      ADD_FAILURE() << "a frozen engine answered " << path;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::EngineUnreachable) << failure.what();
    }
  }
  for (const int pid : processes) ::kill(pid, SIGCONT);
}

// An engine left by an earlier run of the application, frozen for a moment when this run starts: it holds
// the home's database, so it is ended and a new engine starts on the same port, rather than the port being
// moved and every new engine failing beside the old one.
TEST(ManagerEngine, AStalledEngineOfAnEarlierRunIsReplacedOnTheSamePort) {
  test::TempDir home_dir;  // made before any thread exists: the forked child starts its own
  const auto home = home_dir.path() / "syncthing";
  ASSERT_TRUE(start_engine_in_a_killed_run(home));
  const auto earlier = test::processes_with("--home=" + home.string());
  ASSERT_EQ(earlier.size(), 2u);
  const auto port = recorded_port(home);
  for (const int pid : earlier) ::kill(pid, SIGSTOP);

  EngineHarness harness;
  auto next = harness.manager(home);
  harness.run(next->ensure_running(harness.runtime));
  EXPECT_EQ(std::to_string(next->gui_port()), port) << "the recorded port is kept";
  EXPECT_EQ(recorded_port(home), port);
  EXPECT_TRUE(all_gone(earlier));
  EXPECT_EQ(next->engine_processes().size(), 2u);
  harness.run(next->request_with_restart(Method::Get, "/rest/system/status"));
  EXPECT_TRUE(harness.log_lines("cannot be used").empty());
  next->stop_sidecar();
  EXPECT_TRUE(test::processes_with("--home=" + home.string()).empty());
}

TEST(ManagerEngine, RecordedPortTakenByAnotherProgramMovesTheEngineToAFreePort) {
  EngineHarness harness;
  // Another program listens on the recorded port and never answers.
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(other, 8), 0);
  socklen_t size = sizeof(address);
  ::getsockname(other, reinterpret_cast<sockaddr*>(&address), &size);
  const auto taken = ntohs(address.sin_port);
  std::filesystem::create_directories(harness.app_home());
  write_file(harness.app_home() / ".gui-port", std::to_string(taken));

  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  EXPECT_NE(manager->gui_port(), taken);
  EXPECT_EQ(recorded_port(harness.app_home()), std::to_string(manager->gui_port()));
  harness.run(manager->ping());
  EXPECT_EQ(
      harness.log_lines("port " + std::to_string(taken) + " cannot be used (Address already in use)").size(),
      1u);
  ::close(other);
}

TEST(ManagerEngine, ADeletedKeyFileGivesANewKeyThatTheNextEngineUses) {
  EngineHarness harness;
  auto first = harness.manager();
  harness.run(first->ensure_running(harness.runtime));
  const auto old_key = first->current_api_key();
  first->stop_sidecar();
  std::filesystem::remove(harness.app_home() / ".apikey");

  auto next = harness.manager();  // the next run of the application
  harness.run(next->ensure_running(harness.runtime));
  EXPECT_NE(next->current_api_key(), old_key);
  EXPECT_EQ(read_file(harness.app_home() / ".apikey"), next->current_api_key());
  harness.run(next->ping());
  next->stop_sidecar();
}

TEST(ManagerEngine, StartFailuresAreReportedAndStartNothing) {
  EngineHarness harness;
  auto missing =
      harness.manager({}, {.locate_engine = [] { return std::filesystem::path("/nonexistent/syncthing"); },
                           .start_event_loop = {}});
  EXPECT_EQ(failure_of(harness, missing->ensure_running(harness.runtime)),
            "spawn syncthing: No such file or directory");
  EXPECT_NE(missing->gui_port(), 0) << "the port is recorded before the start";
  EXPECT_EQ(recorded_port(harness.app_home()), std::to_string(missing->gui_port()));
  EXPECT_EQ(harness.event_loop_starts(), 0);

  auto unresolved = harness.manager(
      harness.root() / "other",
      {.locate_engine = []() -> std::filesystem::path { throw Failure("no path"); }, .start_event_loop = {}});
  EXPECT_EQ(failure_of(harness, unresolved->ensure_running(harness.runtime)),
            "resolve syncthing sidecar: no path");
  EXPECT_TRUE(harness.engine_processes().empty());
  EXPECT_EQ(harness.event_loop_starts(), 0);

  // The handle stays from the failed call; a heal now tries (and fails) to start, with the same text.
  EXPECT_EQ(failure_of(harness,
                       [&]() -> Task<void> {
                         co_await missing->request_with_restart(Method::Get, "/rest/system/ping");
                       }()),
            "spawn syncthing: No such file or directory");
}

TEST(ManagerEngine, AfterAStopNoHealStartsTheEngineUntilEnsureRunning) {
  EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  manager->stop_sidecar();
  EXPECT_TRUE(failure_of(harness,
                         [&]() -> Task<void> {
                           co_await manager->request_with_restart(Method::Get, "/rest/system/ping");
                         }())
                  .starts_with("syncthing unreachable: "));
  EXPECT_TRUE(harness.engine_processes().empty());
  EXPECT_TRUE(harness.log_lines("restarting the sidecar").empty()) << "no restart, no announcement";
  harness.run(manager->ensure_running(harness.runtime));
  harness.run(manager->request_with_restart(Method::Get, "/rest/system/ping"));
}

TEST(ManagerEngine, OptionsFixTheWatcherOfEveryFolder) {
  EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const auto folder = [&](const std::string& id, Json delay) {
    Json body{{"id", id}, {"path", (harness.root() / id).string()}};
    if (!delay.is_null()) body["fsWatcherDelayS"] = delay;
    harness.run(manager->request(Method::Put, "/rest/config/folders/" + id, body));
  };
  folder("ten", 10);
  folder("one", 1);
  folder("default", nullptr);  // the engine's own default (10)
  // Left with its watcher off by a watcher restart that went no further.
  harness.run(manager->request(Method::Patch, "/rest/config/folders/one", Json{{"fsWatcherEnabled", false}}));
  harness.run(manager->request(Method::Patch, "/rest/config/options", Json{{"relaysEnabled", true}}));

  harness.run(manager->apply_options());
  for (const auto& f : harness.run(manager->request(Method::Get, "/rest/config/folders"))) {
    EXPECT_EQ(f.at("fsWatcherDelayS"), 1) << f.at("id");
    EXPECT_EQ(f.at("fsWatcherEnabled"), true) << f.at("id");
  }
  EXPECT_EQ(harness.run(manager->request(Method::Get, "/rest/config/options")).at("relaysEnabled"), false);
}

TEST(ManagerEngine, TheFinalExitEventStopsTheEngine) {
  test::AppEngineHarness harness;
  auto manager = harness.manager();  // the registered one
  harness.run(manager->ensure_running(harness.runtime));
  on_run_event(harness.app, shell::RunEvent::Exit);
  EXPECT_TRUE(harness.engine_processes().empty());
  EXPECT_EQ(manager->gui_port(), 0);
}

}  // namespace
}  // namespace durnavel::syncthing
