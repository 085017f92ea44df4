// The monitor's commands through the dispatcher, and the file commands' view of the monitor.
#include "monitor/monitor_commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include "dispatch/dispatcher.hpp"
#include "monitor/browse_host.hpp"
#include "monitor/monitor_state.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/failure_text.hpp"
#include "support/fake_engine.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"

namespace durnavel::monitor {
namespace {

struct Answer {
  bool ok;
  Json value;
};

struct CommandsFixture : ::testing::Test {
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  CommandTable table;
  test::FakeEngine engine;

  CommandsFixture() { register_monitor_commands(table); }
  void TearDown() override { runtime.stop(); }

  Answer call(const std::string& name) {
    auto answer = std::make_shared<std::promise<Answer>>();
    shell::CommandCall c(name, Json::object(), [answer](bool ok, const Json& value) {
      answer->set_value({ok, value});
    });
    EXPECT_TRUE(dispatch(app, table, c));
    auto future = answer->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }
  void register_monitor() {
    app.state().manage(std::make_shared<MonitorState>(std::chrono::steady_clock::now()));
  }
};

TEST_F(CommandsFixture, SyncOverviewAnswersTheStoredOverviewInKeyOrder) {
  const auto missing = call("sync_overview");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("monitor"), std::string::npos);

  register_monitor();
  const auto initial = call("sync_overview");
  ASSERT_TRUE(initial.ok);
  EXPECT_EQ(initial.value.dump(),
            R"({"state":"starting","toDownload":0,"toUpload":0,"problems":0,"currentFile":null,)"
            R"("folderPath":null,"folderId":null,"checkedAt":0,"stopped":null,"missing":0,"movedTo":null})");
}

TEST_F(CommandsFixture, SyncTogglePauseAnswersNullAfterTheEvent) {
  EXPECT_EQ(call("sync_toggle_pause").value, "Syncthing not managed");

  app.state().manage(std::make_shared<EngineAccess>(engine.access()));
  register_monitor();
  const auto answer = call("sync_toggle_pause");
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  // The page learns the new state from the event, which went out before the answer.
  ASSERT_FALSE(shell.emitted("sync:overview").empty());
  EXPECT_EQ(shell.emitted("sync:overview").back().payload["state"], "paused");
  EXPECT_EQ(call("sync_overview").value["state"], "paused");
}

TEST_F(CommandsFixture, BrowseHostReadsThroughTheMonitor) {
  MonitorBrowseHost host(app);
  EXPECT_FALSE(host.engine_registered());
  EXPECT_EQ(host.overview().state, "starting");
  EXPECT_EQ(test::failure_of([&] { test::run_task(host.wait_primary_folder()); }), "Syncthing no disponible");

  app.state().manage(std::make_shared<EngineAccess>(engine.access()));
  register_monitor();
  EXPECT_TRUE(host.engine_registered());
  const auto folder = test::run_task(host.wait_primary_folder());
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->id, "companies");
  EXPECT_EQ(folder->path, "/srv/companies");
  EXPECT_EQ(folder->peer, "PEER");
  // Each listing asks for the folder: once it is known, for its own configuration alone.
  engine.clear_requests();
  EXPECT_EQ(test::run_task(host.wait_primary_folder())->peer, "PEER");
  EXPECT_EQ(engine.requests(), std::vector<std::string>{"GET /rest/config/folders/companies"});
  EXPECT_EQ(test::run_task(host.get_if_running("/rest/system/status"))["myID"], "ME");

  auto monitor = app.state().try_get<MonitorState>();
  SyncOverview offline;
  offline.state = SyncState::Offline;
  offline.folder_path = "/srv/companies";
  monitor->publish(monitor->begin_refresh(), offline, shell);
  EXPECT_EQ(host.overview().state, "offline");
  EXPECT_EQ(host.overview().folder_path, "/srv/companies");
}

}  // namespace
}  // namespace durnavel::monitor
