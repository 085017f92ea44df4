#include "monitor/tray_status.hpp"

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.hpp"

namespace durnavel::monitor {
namespace {

SyncOverview in_state(SyncState state, std::uint64_t problems = 0) {
  SyncOverview overview;
  overview.state = state;
  overview.problems = problems;
  return overview;
}

TEST(TrayStatus, TextsPerState) {
  struct Case {
    SyncOverview overview;
    const char* status;
    const char* pause_text;
    bool pause_enabled;
  };
  const Case cases[] = {
      {in_state(SyncState::NotSetUp), "Pendent de configurar", "Posa en pausa", false},
      {in_state(SyncState::Starting), "Iniciant\u2026", "Posa en pausa", false},
      {in_state(SyncState::Paused), "En pausa", "Repr\u00e8n la sincronitzaci\u00f3", true},
      {in_state(SyncState::Connecting), "Connectant\u2026", "Posa en pausa", true},
      {in_state(SyncState::Offline), "Sense connexi\u00f3", "Posa en pausa", true},
      {in_state(SyncState::Problems, 1), "1 fitxer amb problemes", "Posa en pausa", true},
      {in_state(SyncState::Problems, 2), "2 fitxers amb problemes", "Posa en pausa", true},
      {in_state(SyncState::Problems, 1234), "1234 fitxers amb problemes", "Posa en pausa", true},
      {in_state(SyncState::Syncing), "Sincronitzant", "Posa en pausa", true},
      {in_state(SyncState::UpToDate), "Tot al dia", "Posa en pausa", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(status_text(c.overview), c.status);
    EXPECT_EQ(pause_item_look(c.overview.state).text, c.pause_text);
    EXPECT_EQ(pause_item_look(c.overview.state).enabled, c.pause_enabled);
  }
  // One character each: the ellipsis U+2026 and the middle dot U+00B7.
  EXPECT_EQ(status_text(in_state(SyncState::Starting)), "Iniciant\xE2\x80\xA6");
  EXPECT_EQ(tooltip_text("2 fitxers amb problemes"), "Durnavel Sync \xC2\xB7 2 fitxers amb problemes");
}

// A folder the engine stopped has no file with a problem: the status says it is stopped, the tooltip why.
TEST(TrayStatus, AStoppedFolderIsToldAsStoppedWithItsReason) {
  struct Case {
    StopReason reason;
    const char* tooltip;
    std::uint64_t missing = 0;
    std::optional<std::string> moved_to = std::nullopt;
  };
  const Case cases[] = {
      {StopReason::Ignores,
       "Durnavel Sync \u00b7 Carpeta aturada: la llista de fitxers a ignorar no es pot llegir"},
      {StopReason::FolderMissing,
       "Durnavel Sync \u00b7 Carpeta aturada: no es troba la carpeta d\u2019empreses"},
      {StopReason::MarkerMissing, "Durnavel Sync \u00b7 Carpeta aturada: falta la carpeta oculta .stfolder"},
      // Files missing from the place: counted, never the marker to be made again.
      {StopReason::MarkerMissing,
       "Durnavel Sync \u00b7 Carpeta aturada: falta 1 fitxer a la carpeta d\u2019empreses", 1},
      {StopReason::MarkerMissing,
       "Durnavel Sync \u00b7 Carpeta aturada: falten 213 fitxers a la carpeta d\u2019empreses (s\u00f3n a "
       "/media/disc/EMPRESES)",
       213, "/media/disc/EMPRESES"},
      {StopReason::MarkerMissing,
       "Durnavel Sync \u00b7 Carpeta aturada: falta 1 fitxer a la carpeta d\u2019empreses (\u00e9s a /nou)",
       1, "/nou"},
      {StopReason::FolderMissing,
       "Durnavel Sync \u00b7 Carpeta aturada: no es troba la carpeta d\u2019empreses (els fitxers s\u00f3n a "
       "/nou)",
       0, "/nou"},
      {StopReason::DiskFull, "Durnavel Sync \u00b7 Carpeta aturada: no queda espai al disc"},
      {StopReason::Other,
       "Durnavel Sync \u00b7 Carpeta aturada: el motor de sincronitzaci\u00f3 l\u2019ha aturada"},
  };
  for (const auto& c : cases) {
    auto overview = in_state(SyncState::Problems, 1);
    overview.stopped = c.reason;
    overview.missing = c.missing;
    overview.moved_to = c.moved_to;
    EXPECT_EQ(status_text(overview), "Carpeta aturada");
    EXPECT_EQ(tooltip_text(overview), c.tooltip);
  }
  EXPECT_EQ(tooltip_text(in_state(SyncState::Problems, 2)), "Durnavel Sync \u00b7 2 fitxers amb problemes");
}

struct TrayFixture : ::testing::Test {
  shell::FakeShell shell;
  std::shared_ptr<shell::FakeTray> tray;
  TrayItems items;

  void build(const std::string& id) {
    auto built = shell.create_tray(
        id, {}, {{"status", "Iniciant\u2026", false}, {"toggle_pause", "Posa en pausa", false}}, {});
    tray = shell.fake_tray();
    items = {built->item("status"), built->item("toggle_pause")};
  }
};

TEST_F(TrayFixture, ApplyWritesTooltipStatusLineAndPauseItem) {
  build("main");
  apply_tray_status(shell, items, in_state(SyncState::Paused));
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 En pausa");
  EXPECT_EQ(tray->items["status"]->text(), "En pausa");
  EXPECT_FALSE(tray->items["status"]->enabled());  // never enabled here
  EXPECT_EQ(tray->items["toggle_pause"]->text(), "Repr\u00e8n la sincronitzaci\u00f3");
  EXPECT_TRUE(tray->items["toggle_pause"]->enabled());

  auto stopped = in_state(SyncState::Problems, 1);
  stopped.stopped = StopReason::Ignores;
  apply_tray_status(shell, items, stopped);
  EXPECT_EQ(tray->tooltip(),
            "Durnavel Sync \u00b7 Carpeta aturada: la llista de fitxers a ignorar no es pot llegir");
  EXPECT_EQ(tray->items["status"]->text(), "Carpeta aturada");

  apply_tray_status(shell, items, in_state(SyncState::NotSetUp));
  EXPECT_EQ(tray->items["toggle_pause"]->text(), "Posa en pausa");
  EXPECT_FALSE(tray->items["toggle_pause"]->enabled());
}

TEST_F(TrayFixture, WithoutTheIconMainTheItemsAreStillUpdated) {
  build("other");
  apply_tray_status(shell, items, in_state(SyncState::Offline));
  EXPECT_EQ(tray->tooltip_writes(), 0);
  EXPECT_EQ(tray->items["status"]->text(), "Sense connexi\u00f3");
  EXPECT_TRUE(tray->items["toggle_pause"]->enabled());
}

TEST_F(TrayFixture, MissingItemsLeaveTheTooltip) {
  build("main");
  apply_tray_status(shell, {}, in_state(SyncState::UpToDate));
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 Tot al dia");
  EXPECT_EQ(tray->items["status"]->writes(), 0);
}

}  // namespace
}  // namespace durnavel::monitor
