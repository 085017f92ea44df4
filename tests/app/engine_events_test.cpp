// The application's wiring of the engine's news: a change of the folder's content reaches the page as
// `sync:changed`, and the refresh after a poll publishes the overview.
#include "app/engine_events.hpp"

#include <gtest/gtest.h>

#include "monitor/engine_access.hpp"
#include "monitor/monitor_state.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/fake_engine.hpp"
#include "support/program_runtime.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace durnavel {
namespace {

TEST(EngineEvents, ContentChangesBecomeSyncChangedAndARefreshPublishesTheOverview) {
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  test::FakeEngine engine;
  app.state().manage(std::make_shared<monitor::EngineAccess>(engine.access()));
  app.state().manage(std::make_shared<monitor::MonitorState>(std::chrono::steady_clock::now()));
  test::TempDir dir;
  syncthing::SyncthingManager manager(dir.path());
  ASSERT_FALSE(manager.content_changed());

  connect_engine_events(app, manager);
  manager.content_changed()();
  const auto changed = shell.emitted("sync:changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(changed[0].payload.is_null());

  test::run_task(runtime, manager.overview_refresh()(std::nullopt));
  EXPECT_EQ(shell.emitted("sync:overview").size(), 1u);
  EXPECT_EQ(shell.emitted().size(), 2u);
  runtime.stop();
}

}  // namespace
}  // namespace durnavel
