#include "app/tray_menu.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "base/log.hpp"
#include "base/log_file.hpp"
#include "app/tray_icon.hpp"
#include "monitor/monitor_state.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/fake_engine.hpp"
#include "support/program_runtime.hpp"
#include "support/temp_dir.hpp"

namespace durnavel {
namespace {

using namespace std::chrono_literals;

struct TrayMenuFixture : ::testing::Test {
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  std::vector<std::string> calls;  // what the menu asked of the window and the engine
  TrayActions actions{[this] { calls.push_back("show_main"); }, [this] { calls.push_back("stop_sidecar"); }};

  void TearDown() override { runtime.stop(); }

  std::shared_ptr<shell::FakeTray> tray() { return shell.fake_tray(); }
  void select(const std::string& id) { tray()->on_select(id); }

  // Waits (boundedly) for a task on the runtime to have done something.
  template <typename P>
  bool eventually(P done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  }
};

TEST_F(TrayMenuFixture, BuildsTheIconAndItsSixEntries) {
  app.state().manage(std::make_shared<monitor::MonitorState>(std::chrono::steady_clock::now()));
  build_tray(app, actions);

  EXPECT_EQ(shell.tray_id(), "main");
  EXPECT_EQ(shell.tray_image().width, 32u);
  EXPECT_EQ(shell.tray_image().height, 32u);
  EXPECT_EQ(shell.tray_image().rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(tray()->tooltip(), "Durnavel Sync");
  EXPECT_EQ(tray()->order, (std::vector<std::string>{"status", "", "open", "toggle_pause", "", "quit"}));
  struct Entry {
    const char* id;
    const char* text;
    bool enabled;
  };
  for (const Entry& e : {Entry{"status", "Iniciant\u2026", false}, Entry{"open", "Obre Durnavel Sync", true},
                         Entry{"toggle_pause", "Posa en pausa", false},
                         Entry{"quit", "Surt (atura la sincronitzaci\u00f3)", true}}) {
    EXPECT_EQ(tray()->items.at(e.id)->text(), e.text) << e.id;
    EXPECT_EQ(tray()->items.at(e.id)->enabled(), e.enabled) << e.id;
  }

  // The monitor holds the menu's own status and pause items.
  monitor::SyncOverview paused;
  paused.state = monitor::SyncState::Paused;
  auto monitor = app.state().try_get<monitor::MonitorState>();
  monitor->publish(monitor->begin_refresh(), paused, shell);
  EXPECT_EQ(tray()->items.at("status")->text(), "En pausa");
  EXPECT_EQ(tray()->items.at("toggle_pause")->text(), "Repr\u00e8n la sincronitzaci\u00f3");
  EXPECT_TRUE(tray()->items.at("toggle_pause")->enabled());
}

TEST_F(TrayMenuFixture, EmbeddedImageIsA32PixelRgbaPng) {
  const auto png = tray_icon_png();
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()) + 1, 3), "PNG");
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 6);  // colour type RGBA
  EXPECT_EQ(png[28], 0);  // not interlaced
}

TEST_F(TrayMenuFixture, BuildsWithoutAMonitor) {
  build_tray(app, actions);
  EXPECT_EQ(tray()->order.size(), 6u);
}

TEST_F(TrayMenuFixture, FailuresStopTheBuild) {
  const unsigned char not_png[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  try {
    build_tray(app, actions, not_png);
    FAIL() << "built from a bad image";
  } catch (const Failure& f) {
    EXPECT_TRUE(f.text().starts_with("tray icon: ")) << f.text();
    EXPECT_GT(f.text().size(), std::string("tray icon: ").size());
  }
  EXPECT_EQ(shell.fake_tray(), nullptr);

  shell.fail_tray_with("no tray for you");
  try {
    build_tray(app, actions);
    FAIL() << "built although the shell failed";
  } catch (const Failure& f) {
    EXPECT_EQ(f.text(), "no tray for you");
  }
}

TEST_F(TrayMenuFixture, OpenShowsTheWindowAndQuitStopsTheEngineThenExits) {
  build_tray(app, actions);
  select("status");
  select("Open");
  select("");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(shell.exit_code(), std::nullopt);

  select("open");
  EXPECT_EQ(calls, std::vector<std::string>{"show_main"});
  EXPECT_EQ(shell.exit_code(), std::nullopt);

  std::optional<int> exit_when_stopped;
  actions.stop_sidecar = [&] { exit_when_stopped = shell.exit_code(); };
  on_tray_menu_event(app, actions, "quit");
  EXPECT_EQ(exit_when_stopped, std::nullopt);  // the engine stopped before the exit was asked for
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(TrayMenuFixture, QuitExitsEvenWhenStoppingFails) {
  on_tray_menu_event(app, {nullptr, [] { throw Failure("kill failed"); }}, "quit");
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(TrayMenuFixture, TogglePauseRunsOnTheRuntime) {
  test::FakeEngine engine;
  app.state().manage(std::make_shared<monitor::EngineAccess>(engine.access()));
  app.state().manage(std::make_shared<monitor::MonitorState>(std::chrono::steady_clock::now()));
  build_tray(app, actions);
  select("toggle_pause");
  ASSERT_TRUE(eventually([&] { return tray()->items.at("toggle_pause")->text() != "Posa en pausa"; }));
  EXPECT_EQ(tray()->items.at("toggle_pause")->text(), "Repr\u00e8n la sincronitzaci\u00f3");
  EXPECT_TRUE(engine.requested("/rest/config/folders/companies"));
  EXPECT_EQ(shell.emitted("sync:overview").back().payload["state"], "paused");
}

TEST_F(TrayMenuFixture, TogglePauseFailureIsOnlyLogged) {
  test::TempDir dir;
  log::install_file(dir.path() / "test.log");
  test::FakeEngine engine;
  engine.answer("/rest/config/folders", nlohmann::json::array());
  app.state().manage(std::make_shared<monitor::EngineAccess>(engine.access()));
  build_tray(app, actions);
  select("toggle_pause");
  const auto log_text = [&] {
    std::ifstream in(dir.path() / "test.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  ASSERT_TRUE(eventually([&] { return log_text().find("tray pause/resume failed") != std::string::npos; }));
  EXPECT_NE(log_text().find(
                "[durnavel_sync_lib][WARN] tray pause/resume failed: No hi ha cap carpeta configurada\n"),
            std::string::npos)
      << log_text();
  EXPECT_TRUE(shell.emitted().empty());
  EXPECT_EQ(tray()->items.at("toggle_pause")->writes(), 0);
}

}  // namespace
}  // namespace durnavel
