// Publishing overviews: what is stored, what the page hears, and when the tray is rewritten.
#include "monitor/monitor_state.hpp"

#include <gtest/gtest.h>

#include "monitor/refresh_overview.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/fake_engine.hpp"
#include "support/instant_clock.hpp"
#include "support/monitor_with_tray.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"

namespace durnavel::monitor {
namespace {

using namespace std::chrono_literals;

SyncOverview overview(SyncState state, std::uint64_t to_download = 0, std::uint64_t problems = 0) {
  SyncOverview o;
  o.state = state;
  o.to_download = to_download;
  o.problems = problems;
  o.folder_path = "/srv/companies";
  o.folder_id = "companies";
  o.checked_at = 1000;
  return o;
}

struct MonitorFixture : ::testing::Test, test::MonitorWithTray {
  void publish(const SyncOverview& o) { monitor.publish(monitor.begin_refresh(), o, shell); }
};

TEST_F(MonitorFixture, InitialOverviewAndItsJsonForm) {
  EXPECT_EQ(to_json(monitor.overview_snapshot()).dump(),
            R"({"state":"starting","toDownload":0,"toUpload":0,"problems":0,"currentFile":null,)"
            R"("folderPath":null,"folderId":null,"checkedAt":0,"stopped":null,"missing":0,"movedTo":null})");
  auto o = overview(SyncState::Syncing, 5);
  o.to_upload = 2;
  o.current_file = "a.pdf";
  EXPECT_EQ(
      to_json(o).dump(),
      R"({"state":"syncing","toDownload":5,"toUpload":2,"problems":0,"currentFile":"a.pdf",)"
      R"("folderPath":"/srv/companies","folderId":"companies","checkedAt":1000,"stopped":null,"missing":0,"movedTo":null})");
  o.state = SyncState::Problems;
  o.stopped = StopReason::FolderMissing;
  EXPECT_EQ(
      to_json(o).dump(),
      R"({"state":"problems","toDownload":5,"toUpload":2,"problems":0,"currentFile":"a.pdf",)"
      R"("folderPath":"/srv/companies","folderId":"companies","checkedAt":1000,"stopped":"folderMissing","missing":0,"movedTo":null})");
}

TEST(TrayChange, OnlyStateToDownloadProblemsAndTheStopCount) {
  const auto base = overview(SyncState::Syncing, 5, 0);
  struct Case {
    const char* name;
    std::function<void(SyncOverview&)> change;
    bool differs;
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}, false},
      {"state", [](auto& o) { o.state = SyncState::UpToDate; }, true},
      {"toDownload", [](auto& o) { o.to_download = 6; }, true},
      {"problems", [](auto& o) { o.problems = 1; }, true},
      {"stopped", [](auto& o) { o.stopped = StopReason::Ignores; }, true},
      {"missing", [](auto& o) { o.missing = 3; }, true},
      {"movedTo", [](auto& o) { o.moved_to = "/z"; }, true},
      {"toUpload", [](auto& o) { o.to_upload = 9; }, false},
      {"currentFile", [](auto& o) { o.current_file = "x"; }, false},
      {"folderPath and folderId", [](auto& o) { o.folder_path = "/y", o.folder_id = "y"; }, false},
      {"checkedAt", [](auto& o) { o.checked_at = 99; }, false},
  };
  for (const auto& c : cases) {
    auto changed = base;
    c.change(changed);
    EXPECT_EQ(tray_differs(base, changed), c.differs) << c.name;
  }
}

// The page draws everything but the check time as it comes, and the check time only in whole minutes.
TEST(PageHears, AnythingItDrawsAtOnceTheCheckTimeOnlyOnceAged) {
  const auto told = overview(SyncState::UpToDate);
  EXPECT_TRUE(page_hears(told, std::nullopt)) << "the first overview";
  struct Case {
    const char* name;
    std::function<void(SyncOverview&)> change;
    bool hears;
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}, false},
      {"check time 29.999 s later", [](auto& o) { o.checked_at += kCheckTimeToldAfterMs - 1; }, false},
      {"check time 30 s later", [](auto& o) { o.checked_at += kCheckTimeToldAfterMs; }, true},
      {"check time earlier (clock set back)", [](auto& o) { o.checked_at -= 1; }, true},
      {"state", [](auto& o) { o.state = SyncState::Syncing; }, true},
      {"toDownload", [](auto& o) { o.to_download = 1; }, true},
      {"toUpload", [](auto& o) { o.to_upload = 1; }, true},
      {"problems", [](auto& o) { o.problems = 1; }, true},
      {"currentFile", [](auto& o) { o.current_file = "a.pdf"; }, true},
      {"folderPath", [](auto& o) { o.folder_path = "/elsewhere"; }, true},
      {"folderId", [](auto& o) { o.folder_id = "other"; }, true},
      {"stopped", [](auto& o) { o.stopped = StopReason::Ignores; }, true},
      {"missing", [](auto& o) { o.missing = 2; }, true},
      {"movedTo", [](auto& o) { o.moved_to = "/z"; }, true},
  };
  for (const auto& c : cases) {
    auto next = told;
    next.checked_at += 1000;  // every refresh has a later check time
    if (std::string_view(c.name).starts_with("check time")) next.checked_at = told.checked_at;
    c.change(next);
    EXPECT_EQ(page_hears(next, told), c.hears) << c.name;
  }
}

// The refreshes after empty event polls change only the check time: the page hears of one every 30 s, the
// tray of none; each is stored, so the page's own request for the overview gets the latest check time.
TEST_F(MonitorFixture, RefreshesThatChangeOnlyTheCheckTimeReachThePageOnceItAged) {
  auto at = [](std::uint64_t checked_at, SyncState state = SyncState::UpToDate) {
    auto o = overview(state);
    o.checked_at = checked_at;
    return o;
  };
  publish(at(1000));
  const int tray_after_first = tray_writes();
  for (std::uint64_t t = 13'000; t < 31'000; t += 12'000) publish(at(t));
  EXPECT_EQ(shell.emitted("sync:overview").size(), 1u);
  EXPECT_EQ(tray_writes(), tray_after_first);
  EXPECT_EQ(monitor.overview_snapshot().checked_at, 25'000u);
  publish(at(31'000));
  publish(at(43'000));
  publish(at(44'000, SyncState::Syncing));
  const auto emitted = shell.emitted("sync:overview");
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_EQ(emitted[1].payload["checkedAt"], 31'000);
  EXPECT_EQ(emitted[2].payload["state"], "syncing");
}

TEST_F(MonitorFixture, EveryRefreshIsStoredAndEmittedButTheTrayOnlyOnChange) {
  // Starting with zero counts again, as at start-up: stored and emitted, tray untouched.
  auto starting = SyncOverview{};
  starting.checked_at = 5;
  publish(starting);
  EXPECT_EQ(monitor.overview_snapshot().checked_at, 5u);
  ASSERT_EQ(shell.emitted("sync:overview").size(), 1u);
  EXPECT_EQ(tray_writes(), 0);

  publish(overview(SyncState::Syncing, 5));
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 Sincronitzant");
  EXPECT_TRUE(tray->items["toggle_pause"]->enabled());
  const int after_change = tray_writes();
  EXPECT_GT(after_change, 0);

  // Only toUpload, currentFile and checkedAt move: stored and emitted, tray untouched.
  auto same = overview(SyncState::Syncing, 5);
  same.to_upload = 3;
  same.current_file = "b.pdf";
  same.checked_at = 2000;
  publish(same);
  EXPECT_EQ(monitor.overview_snapshot(), same);
  EXPECT_EQ(tray_writes(), after_change);

  // toDownload alone rewrites the tray (with the same texts).
  publish(overview(SyncState::Syncing, 4));
  EXPECT_GT(tray_writes(), after_change);

  const auto emitted = shell.emitted("sync:overview");
  ASSERT_EQ(emitted.size(), 4u);
  EXPECT_EQ(emitted[2].payload["toUpload"], 3);
  EXPECT_EQ(emitted[2].payload["currentFile"], "b.pdf");
  EXPECT_EQ(emitted[3].payload["state"], "syncing");
  EXPECT_EQ(emitted[3].payload["toDownload"], 4);
}

TEST_F(MonitorFixture, RefreshesThatFinishOutOfOrderKeepTheNewerResult) {
  const auto older = monitor.begin_refresh();
  const auto newer = monitor.begin_refresh();
  EXPECT_TRUE(monitor.publish(newer, overview(SyncState::UpToDate), shell));
  EXPECT_FALSE(monitor.publish(older, overview(SyncState::Offline), shell));
  EXPECT_EQ(monitor.overview_snapshot().state, SyncState::UpToDate);
  EXPECT_EQ(tray->items["status"]->text(), "Tot al dia");
  const auto emitted = shell.emitted("sync:overview");
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted.back().payload["state"], "upToDate");
}

// Two refreshes on two threads: the older one stores its result first, then the newer one stores and goes
// out before the older one reaches the page. The page and the tray keep the newer result.
TEST_F(MonitorFixture, AnOlderResultToldAfterANewerOneHasGoneOutIsNotTold) {
  publish(overview(SyncState::Syncing, 5));
  const int tray_before = tray_writes();
  const auto older = monitor.begin_refresh();
  const auto newer = monitor.begin_refresh();
  const auto older_result = overview(SyncState::Offline);
  const auto newer_result = overview(SyncState::UpToDate);
  ASSERT_TRUE(monitor.store(older, older_result));
  ASSERT_TRUE(monitor.store(newer, newer_result));
  monitor.announce(newer, newer_result, shell);
  const int tray_after_newer = tray_writes();
  EXPECT_GT(tray_after_newer, tray_before);
  monitor.announce(older, older_result, shell);

  const auto emitted = shell.emitted("sync:overview");
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted.back().payload["state"], "upToDate");
  EXPECT_EQ(tray->items["status"]->text(), "Tot al dia");
  EXPECT_EQ(tray_writes(), tray_after_newer);
  EXPECT_EQ(monitor.overview_snapshot().state, SyncState::UpToDate);
}

// Two real refreshes side by side: the first one's engine answers late, after the second has finished.
TEST_F(MonitorFixture, OverlappingRefreshesOverSlowEngine) {
  asio::io_context io;
  test::FakeEngine slow_engine;  // says offline (no connection), but only when released
  slow_engine.answer("/rest/system/connections", {{"connections", nlohmann::json::object()}});
  test::FakeEngine fast_engine;  // says up to date at once
  clock.advance(20s);

  asio::steady_timer gate(io, asio::steady_timer::time_point::max());
  bool released = false;
  EngineAccess slow = slow_engine.access();
  auto answer = slow.get_if_running;
  slow.get_if_running = [&](std::string path) -> Task<nlohmann::json> {
    boost::system::error_code ignored;
    if (!released) co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    co_return co_await answer(std::move(path));
  };
  const auto c = clock.clock();
  auto first = asio::co_spawn(io, refresh_overview(monitor, slow, shell, c, std::nullopt), asio::use_future);
  io.poll();  // the first refresh has taken its ticket and waits for the engine
  auto second = asio::co_spawn(io, refresh_overview(monitor, fast_engine.access(), shell, c, std::nullopt),
                               asio::use_future);
  io.poll();
  ASSERT_EQ(second.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(monitor.overview_snapshot().state, SyncState::UpToDate);

  released = true;
  gate.cancel();
  io.run();
  first.get();
  EXPECT_EQ(monitor.overview_snapshot().state, SyncState::UpToDate);
  EXPECT_EQ(tray->items["status"]->text(), "Tot al dia");
  EXPECT_EQ(shell.emitted("sync:overview").back().payload["state"], "upToDate");
}

TEST(RefreshOverview, DoesNothingWithoutEngineOrMonitor) {
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app(shell, runtime, config);
  test::run_task(refresh_overview(app, "x"));
  EXPECT_TRUE(shell.emitted().empty());

  test::FakeEngine engine;
  app.state().manage(std::make_shared<EngineAccess>(engine.access()));
  test::run_task(refresh_overview(app, "x"));
  EXPECT_TRUE(shell.emitted().empty());

  app.state().manage(std::make_shared<MonitorState>(std::chrono::steady_clock::now()));
  test::run_task(refresh_overview(app, "x"));
  ASSERT_EQ(shell.emitted("sync:overview").size(), 1u);
  EXPECT_EQ(app.state().try_get<MonitorState>()->overview_snapshot().current_file, "x");
}

}  // namespace
}  // namespace durnavel::monitor
