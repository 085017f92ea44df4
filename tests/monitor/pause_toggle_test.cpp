#include "monitor/pause_toggle.hpp"

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.hpp"
#include "support/failure_text.hpp"
#include "support/fake_engine.hpp"
#include "support/instant_clock.hpp"
#include "support/monitor_with_tray.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"

namespace durnavel::monitor {
namespace {

using namespace std::chrono_literals;

struct PauseFixture : ::testing::Test, test::MonitorWithTray {
  test::FakeEngine engine;

  std::string toggle() {
    return test::failure_of(
        [&] { test::run_task(toggle_folder_pause(engine.access(), &monitor, shell, clock.clock())); });
  }
  std::vector<std::string> patches() const {
    std::vector<std::string> out;
    for (const auto& r : engine.requests()) {
      if (r.starts_with("PATCH")) out.push_back(r);
    }
    return out;
  }
};

TEST_F(PauseFixture, PausesThenResumesFromTheEnginesFlag) {
  EXPECT_EQ(toggle(), "no failure");
  EXPECT_EQ(patches(), std::vector<std::string>{R"(PATCH /rest/config/folders/companies {"paused":true})"});
  EXPECT_EQ(monitor.overview_snapshot().state, SyncState::Paused);
  EXPECT_EQ(shell.emitted("sync:overview").back().payload["state"], "paused");
  EXPECT_EQ(tray->items["toggle_pause"]->text(), "Repr\u00e8n la sincronitzaci\u00f3");
  EXPECT_TRUE(tray->items["toggle_pause"]->enabled());
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 En pausa");

  engine.clear_requests();
  EXPECT_EQ(toggle(), "no failure");
  EXPECT_EQ(patches(), std::vector<std::string>{R"(PATCH /rest/config/folders/companies {"paused":false})"});
  EXPECT_EQ(monitor.overview_snapshot().state, SyncState::UpToDate);
  EXPECT_EQ(tray->items["toggle_pause"]->text(), "Posa en pausa");
}

TEST_F(PauseFixture, FollowsTheConfigurationNotTheOverview) {
  // The overview says paused, but the engine's configuration (not paused) decides the new flag.
  monitor.publish(
      monitor.begin_refresh(),
      [] {
        SyncOverview o;
        o.state = SyncState::Paused;
        return o;
      }(),
      shell);
  EXPECT_EQ(toggle(), "no failure");
  EXPECT_EQ(patches(), std::vector<std::string>{R"(PATCH /rest/config/folders/companies {"paused":true})"});
}

TEST_F(PauseFixture, FailuresAnswerTheirTextAndRefreshNothing) {
  {
    SCOPED_TRACE("no folder");
    engine.answer("/rest/config/folders", nlohmann::json::array());
    EXPECT_EQ(toggle(), "No hi ha cap carpeta configurada");
  }
  {
    SCOPED_TRACE("engine never comes up: waits the full 15 s");
    engine.set_down(test::FakeEngine::not_started());
    const auto before = clock.now;
    EXPECT_EQ(toggle(), test::FakeEngine::kNotStarted);
    EXPECT_EQ(clock.now - before, 15s);
    engine.set_down(std::nullopt);
  }
  {
    SCOPED_TRACE("PATCH fails after the engine's own retry");
    engine.answer("/rest/config/folders", nlohmann::json::array({{{"id", "companies"}, {"path", "/p"}}}));
    engine.fail("/rest/config/folders/companies", "syncthing returned 500 Internal Server Error");
    EXPECT_EQ(toggle(), "syncthing returned 500 Internal Server Error");
    EXPECT_EQ(patches().size(), 1u);
  }
  EXPECT_TRUE(shell.emitted("sync:overview").empty());
  EXPECT_EQ(tray->items["toggle_pause"]->writes(), 0);
  EXPECT_EQ(monitor.overview_snapshot(), SyncOverview{});
}

TEST(PauseToggleApp, WithoutEngineIsNotManaged) {
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app(shell, runtime, config);
  EXPECT_EQ(test::failure_of([&] { test::run_task(toggle_folder_pause(app)); }), "Syncthing not managed");

  test::FakeEngine engine;
  app.state().manage(std::make_shared<EngineAccess>(engine.access()));
  app.state().manage(std::make_shared<MonitorState>(std::chrono::steady_clock::now()));
  EXPECT_EQ(test::failure_of([&] { test::run_task(toggle_folder_pause(app)); }), "no failure");
  EXPECT_EQ(app.state().try_get<MonitorState>()->overview_snapshot().state, SyncState::Paused);
}

}  // namespace
}  // namespace durnavel::monitor
