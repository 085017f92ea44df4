// The overview, the tray and the pause toggle against two real engines on loopback: this computer's
// (through the engine manager) and the office's server (started by hand).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "app/tray_menu.hpp"
#include "browse/folder_listing.hpp"
#include "monitor/check_again.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/ignore_file_watch.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/overview_decision.hpp"
#include "monitor/pause_toggle.hpp"
#include "monitor/place_watch.hpp"
#include "monitor/refresh_overview.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/engine_config.hpp"
#include "syncthing/engine_read.hpp"
#include "syncthing/event_loop.hpp"
#include "syncthing/folder_identity.hpp"
#include "syncthing/free_port.hpp"
#include "syncthing/location_change.hpp"

namespace durnavel::monitor {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::Method;

const std::string kFolder = "companies";

Json device(const std::string& id, std::uint16_t listen_port) {
  return {{"deviceID", id},
          {"name", id.substr(0, 7)},
          {"addresses", {"tcp://127.0.0.1:" + std::to_string(listen_port)}}};
}

Json folder(const std::filesystem::path& path, const std::string& own, const std::string& peer) {
  return {{"id", kFolder},
          {"label", kFolder},
          {"path", path.string()},
          {"type", "sendreceive"},
          {"rescanIntervalS", 3600},
          {"fsWatcherEnabled", false},
          {"devices", {{{"deviceID", own}}, {{"deviceID", peer}}}}};
}

void write_random_file(const std::filesystem::path& file, std::size_t bytes) {
  std::mt19937_64 random(42);
  std::ofstream out(file, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 16);
  for (std::size_t written = 0; written < bytes; written += block.size() * 8) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
}

// A folder below `base` whose path is at least `length` bytes long (and still short of the system's limit).
std::filesystem::path deep_dir(std::filesystem::path base, std::size_t length) {
  while (base.string().size() < length)
    base /= std::string(std::min<std::size_t>(200, length - base.string().size()), 'd');
  return base;
}

struct OverviewEngineTest : ::testing::Test {
  test::AppEngineHarness h;
  std::shared_ptr<syncthing::SyncthingManager> manager = h.manager();
  std::shared_ptr<MonitorState> monitor;
  std::shared_ptr<shell::FakeTray> tray;

  void SetUp() override {
    h.app.state().manage(std::make_shared<EngineAccess>(engine_access(manager)));
    monitor = std::make_shared<MonitorState>(std::chrono::steady_clock::now());
    h.app.state().manage(monitor);
    build_tray(h.app, {});
    tray = h.shell.fake_tray();
  }

  SyncOverview refresh() {
    h.run(refresh_overview(h.app, std::nullopt));
    return monitor->overview_snapshot();
  }
  // Refreshes until the state is `state` (or the limit has passed); the last overview.
  SyncOverview refresh_until(SyncState state, std::chrono::milliseconds limit = 60s) {
    SyncOverview last;
    test::eventually(
        [&] {
          last = refresh();
          return last.state == state;
        },
        limit);
    return last;
  }
  Json app_rest(Method method, const std::string& path, std::optional<Json> body = {}) {
    return h.run(manager->request(method, path, std::move(body)));
  }
};

TEST_F(OverviewEngineTest, FollowsTheEngineThroughEveryState) {
  // No engine yet: starting, and the tray keeps its first look.
  EXPECT_EQ(refresh().state, SyncState::Starting);
  EXPECT_EQ(tray->items.at("status")->text(), "Iniciant\u2026");
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync");

  h.run(manager->ensure_running(h.runtime));
  EXPECT_EQ(refresh().state, SyncState::NotSetUp);
  EXPECT_EQ(tray->items.at("status")->text(), "Pendent de configurar");
  EXPECT_FALSE(tray->items.at("toggle_pause")->enabled());

  const auto app_listen = syncthing::pick_free_port();
  const auto server_listen = syncthing::pick_free_port();
  test::listen_on_loopback(h.runtime, manager->gui_port(), manager->current_api_key(), app_listen);
  test::StandaloneEngine server(h.runtime, h.root() / "server");
  test::listen_on_loopback(h.runtime, server.gui_port(), server.api_key(), server_listen);
  const std::string app_id = app_rest(Method::Get, "/rest/system/status").at("myID");
  const std::string server_id = server.device_id();

  // This computer knows the server but cannot reach it: connecting.
  const auto app_dir = deep_dir(h.root() / "app-companies", 3860);
  const auto server_dir = h.root() / "server-companies";
  std::filesystem::create_directories(app_dir);
  std::filesystem::create_directories(server_dir);
  // (At an address where nothing listens: a refused device may show as connected for a moment.)
  app_rest(Method::Post, "/rest/config/devices", device(server_id, syncthing::pick_free_port()));
  app_rest(Method::Post, "/rest/config/folders", folder(app_dir, app_id, server_id));
  auto overview = refresh();
  EXPECT_EQ(overview.state, SyncState::Connecting);
  EXPECT_EQ(overview.folder_id, kFolder);
  EXPECT_EQ(overview.folder_path, app_dir.string());
  EXPECT_EQ(tray->items.at("status")->text(), "Connectant\u2026");

  // The server accepts this computer and shares the folder: up to date.
  server.rest(Method::Post, "/rest/config/devices", device(app_id, app_listen));
  server.rest(Method::Post, "/rest/config/folders", folder(server_dir, server_id, app_id));
  app_rest(Method::Patch, "/rest/config/devices/" + server_id,
           Json{{"addresses", {"tcp://127.0.0.1:" + std::to_string(server_listen)}}});
  EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 Tot al dia");

  // A larger file arrives from the server: syncing while it transfers, then up to date again.
  write_random_file(server_dir / "large.bin", 128u << 20);
  server.rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  overview = refresh_until(SyncState::Syncing);
  EXPECT_EQ(overview.state, SyncState::Syncing);
  EXPECT_GT(overview.to_download, 0u);
  EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  EXPECT_TRUE(std::filesystem::exists(app_dir / "large.bin"));

  // Paused from the page's road, resumed from the tray's menu.
  h.run(toggle_folder_pause(h.app));
  EXPECT_EQ(monitor->overview_snapshot().state, SyncState::Paused);
  EXPECT_EQ(app_rest(Method::Get, "/rest/config/folders/" + kFolder).at("paused"), true);
  EXPECT_EQ(tray->items.at("toggle_pause")->text(), "Repr\u00e8n la sincronitzaci\u00f3");
  EXPECT_EQ(h.shell.emitted("sync:overview").back().payload.at("state"), "paused");
  tray->on_select("toggle_pause");
  EXPECT_TRUE(test::eventually(
      [&] { return app_rest(Method::Get, "/rest/config/folders/" + kFolder).at("paused") == false; }));
  EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  EXPECT_EQ(tray->items.at("toggle_pause")->text(), "Posa en pausa");

  // A name that the server can write but this computer cannot: here the folder lies so deep that the
  // full path passes the system's limit. (Tests run as root, which ignores permissions, and the engine
  // shortens long temporary names, so neither of those makes a write fail.)
  const std::string long_name(250, 'n');
  ASSERT_GT((app_dir / long_name).string().size(), 4096u);
  std::ofstream(server_dir / long_name) << "contract";
  server.rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  overview = refresh_until(SyncState::Problems, 120s);
  EXPECT_EQ(overview.state, SyncState::Problems);
  EXPECT_EQ(overview.problems, 1u);
  EXPECT_EQ(tray->items.at("status")->text(), "1 fitxer amb problemes");
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 1 fitxer amb problemes");

  // The server goes away: offline (more than 10 s after start-up by now), whatever the errors say.
  server.stop();
  test::eventually([&] { return std::chrono::steady_clock::now() - monitor->started() >= kConnectingGrace; });
  EXPECT_EQ(refresh_until(SyncState::Offline).state, SyncState::Offline);
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 Sense connexi\u00f3");
  EXPECT_TRUE(tray->items.at("toggle_pause")->enabled());
}

// This computer and the office's server sharing the folder, up to date; returns this computer's folder.
// `settings` go into this computer's folder as it is made.
std::filesystem::path share_with_server(OverviewEngineTest& t,
                                        std::unique_ptr<test::StandaloneEngine>& server,
                                        const Json& settings = Json::object()) {
  auto& h = t.h;
  h.run(t.manager->ensure_running(h.runtime));
  const auto app_listen = syncthing::pick_free_port();
  const auto server_listen = syncthing::pick_free_port();
  test::listen_on_loopback(h.runtime, t.manager->gui_port(), t.manager->current_api_key(), app_listen);
  server = std::make_unique<test::StandaloneEngine>(h.runtime, h.root() / "server");
  test::listen_on_loopback(h.runtime, server->gui_port(), server->api_key(), server_listen);
  const std::string app_id = t.app_rest(Method::Get, "/rest/system/status").at("myID");
  const std::string server_id = server->device_id();
  const auto app_dir = h.root() / "app-companies";
  std::filesystem::create_directories(app_dir);
  std::filesystem::create_directories(h.root() / "server-companies");
  std::ofstream(app_dir / "contract.pdf") << "contract";
  t.app_rest(Method::Post, "/rest/config/devices", device(server_id, server_listen));
  Json app_folder = folder(app_dir, app_id, server_id);
  app_folder.update(settings);
  t.app_rest(Method::Post, "/rest/config/folders", app_folder);
  server->rest(Method::Post, "/rest/config/devices", device(app_id, app_listen));
  server->rest(Method::Post, "/rest/config/folders",
               folder(h.root() / "server-companies", server_id, app_id));
  return app_dir;
}

// A folder that the engine has stopped (an ignore file it cannot read, its marker gone) syncs nothing: the
// page and the tray say so until the engine clears the error.
TEST_F(OverviewEngineTest, AFolderTheEngineStoppedIsAProblemUntilCleared) {
  std::unique_ptr<test::StandaloneEngine> server;
  const auto app_dir = share_with_server(*this, server);
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);

  const auto set_ignores = [&](std::vector<std::string> patterns) {
    return h.run(syncthing::set_ignores(*manager, kFolder, std::move(patterns)));
  };
  // The engine's own words for each cause reach the tray and the page as its reason.
  const auto expect_stopped = [&](const char* why, const char* reason, const char* tooltip) {
    SCOPED_TRACE(why);
    const auto overview = refresh_until(SyncState::Problems);
    EXPECT_EQ(overview.state, SyncState::Problems);
    EXPECT_GE(overview.problems, 1u);
    EXPECT_EQ(tray->tooltip(), std::string("Durnavel Sync \u00b7 Carpeta aturada: ") + tooltip);
    const auto payload = h.shell.emitted("sync:overview").back().payload;
    EXPECT_EQ(payload.at("state"), "problems");
    EXPECT_EQ(payload.at("stopped"), reason);
  };

  // The engine answers a scan it cannot make with an error.
  const auto scan = [&] {
    try {
      app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
    } catch (const Failure&) {
    }
  };

  // An ignore file that cannot be read, as another program or a hand could leave it: the settings' own save
  // puts the list it had back, so it stops nothing.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"[abc"}, std::vector<std::string>{"#include missing.txt"}}) {
    EXPECT_THROW(set_ignores(bad), Failure);
    scan();
    EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
    std::ofstream(app_dir / ".stignore") << bad.front() << "\n";
    scan();
    expect_stopped(bad.front().c_str(), "ignores", "la llista de fitxers a ignorar no es pot llegir");
    set_ignores({"*.tmp"});
    EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
    EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 Tot al dia");
  }

  // Mended by hand, each stop is seen as soon as the user asks for a check, not at the engine's hourly
  // scan: the check's own refresh already shows the folder running.
  const auto check_again_runs = [&](const char* why) {
    SCOPED_TRACE(why);
    h.run(check_folder_again(h.app));
    EXPECT_EQ(monitor->overview_snapshot().stopped, std::nullopt);
    EXPECT_EQ(h.shell.emitted("sync:overview").back().payload.at("stopped"), nullptr);
    EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  };

  // An ignore file that cannot be read, mended by hand.
  std::ofstream(app_dir / ".stignore") << "[abc\n";
  scan();
  expect_stopped("ignores", "ignores", "la llista de fitxers a ignorar no es pot llegir");
  h.run(check_folder_again(h.app));
  EXPECT_EQ(monitor->overview_snapshot().stopped, StopReason::Ignores) << "not mended yet";
  std::ofstream(app_dir / ".stignore") << "*.tmp\n";
  check_again_runs("the ignore file mended by hand");

  // The folder's marker gone from under the engine (a cleaner of hidden files, a backup put back): the
  // folder is there with every file, only the marker is missing.
  std::filesystem::remove(app_dir / ".stfolder");
  scan();
  expect_stopped("the marker gone", "markerMissing", "falta la carpeta oculta .stfolder");
  EXPECT_TRUE(std::filesystem::exists(app_dir / "contract.pdf"));
  EXPECT_TRUE(std::filesystem::exists(h.root() / "server-companies" / "contract.pdf"));
  h.run(check_folder_again(h.app));
  EXPECT_EQ(monitor->overview_snapshot().stopped, StopReason::MarkerMissing) << "not mended yet";
  std::filesystem::create_directory(app_dir / ".stfolder");
  check_again_runs("the marker put back");

  // The disk that holds the engine's database full (here: all of it asked to stay free).
  const auto keep_free = [&](int percent) {
    app_rest(Method::Patch, "/rest/config/options",
             Json{{"minHomeDiskFree", {{"value", percent}, {"unit", "%"}}}});
  };
  keep_free(100);
  scan();
  expect_stopped("the database's disk full", "diskFull", "no queda espai al disc");
  keep_free(1);
  check_again_runs("space freed");
}

// An ignore file the engine cannot read, written by hand while the program runs: the engine itself would read
// it only at its hourly scan, and the folder would show as up to date all that while. Nothing here refreshes
// the overview: only the program's watch of the file can tell it, within seconds, and again each time the
// file changes, saved in place or as editors save (a new file renamed over it), at the folder's place as
// it is now.
TEST_F(OverviewEngineTest, AnIgnoreFileWrittenByHandIsToldWithinSeconds) {
  std::unique_ptr<test::StandaloneEngine> server;
  const auto app_dir = share_with_server(*this, server);
  watch_ignore_file(h.app);
  const auto watch = h.app.state().try_get<IgnoreFileWatch>();
  ASSERT_TRUE(watch);
  // The watch follows the folder of the overviews that go out.
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  ASSERT_TRUE(test::eventually([&] { return watch->watched() == app_dir.string(); }, 5s));

  const auto told = [&](std::optional<StopReason> reason) {
    return test::eventually([&] { return monitor->overview_snapshot().stopped == reason; }, 10s);
  };
  const auto save_as_editors_do = [](const std::filesystem::path& folder, const char* text) {
    std::ofstream(folder / ".stignore.swp") << text;
    std::filesystem::rename(folder / ".stignore.swp", folder / ".stignore");
  };

  std::ofstream(app_dir / ".stignore") << "*.tmp\n[abc\n";
  EXPECT_TRUE(told(StopReason::Ignores)) << "a refused line written by hand";
  EXPECT_EQ(h.shell.emitted("sync:overview").back().payload.at("stopped"), "ignores");
  EXPECT_EQ(tray->tooltip(),
            "Durnavel Sync \u00b7 Carpeta aturada: la llista de fitxers a ignorar no es pot llegir");
  save_as_editors_do(app_dir, "*.tmp\n");
  EXPECT_TRUE(told(std::nullopt)) << "mended by a file renamed over it";
  EXPECT_EQ(monitor->overview_snapshot().state, SyncState::UpToDate);
  std::ofstream(app_dir / ".stignore") << "(?i)[abc\n";
  EXPECT_TRUE(told(StopReason::Ignores)) << "the file that replaced it is watched too";
  std::filesystem::remove(app_dir / ".stignore");
  EXPECT_TRUE(told(std::nullopt)) << "the file removed";

  // The folder at another place (a new folder, the old one left as it was, still watchable): the watch goes
  // with it.
  const auto moved = h.root() / "moved-companies";
  std::filesystem::create_directories(moved / ".stfolder");
  std::filesystem::copy_file(app_dir / "contract.pdf", moved / "contract.pdf");
  app_rest(Method::Patch, "/rest/config/folders/" + kFolder, Json{{"path", moved.string()}});
  ASSERT_TRUE(test::eventually([&] { return refresh().folder_path == moved.string(); }));
  ASSERT_TRUE(test::eventually([&] { return watch->watched() == moved.string(); }, 5s));
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  save_as_editors_do(moved, "[abc\n");
  EXPECT_TRUE(told(StopReason::Ignores)) << "at the folder's new place";
  std::ofstream(moved / ".stignore") << "*.tmp\n";
  EXPECT_TRUE(told(std::nullopt));
}

// The program looks at the folder's place at its own refresh, while the engine would see nothing before its
// hourly scan. The marker alone gone: it is made again, and the folder syncs on with nothing deleted at the
// office. The marker gone with files (carried elsewhere): the folder is told stopped at once with the count,
// and the marker is not made, until the files are back.
TEST_F(OverviewEngineTest, AMissingMarkerIsToldAtOnceAndMadeAgainOnlyWhenNothingIsMissing) {
  monitor->set_blocking(
      [this](std::function<void()> work) { return h.runtime.run_blocking(std::move(work)); });
  std::unique_ptr<test::StandaloneEngine> server;
  const auto app_dir = share_with_server(*this, server);
  const auto server_dir = h.root() / "server-companies";
  std::filesystem::create_directories(app_dir / "Acme");
  std::ofstream(app_dir / "Acme" / "Factura 1.pdf") << "one";
  std::ofstream(app_dir / "Acme" / "Factura 2.pdf") << "two";
  app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  const std::vector<std::filesystem::path> office_files = {"contract.pdf", "Acme/Factura 1.pdf",
                                                           "Acme/Factura 2.pdf"};
  const auto at_office = [&] {
    return std::all_of(office_files.begin(), office_files.end(),
                       [&](const auto& file) { return std::filesystem::exists(server_dir / file); });
  };
  ASSERT_TRUE(test::eventually(at_office, 60s));
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  const auto engine_error = [&] {
    return app_rest(Method::Get, "/rest/db/status?folder=" + kFolder).value("error", std::string());
  };

  // The marker alone gone: made again at the next refresh, which asks the engine to scan.
  std::filesystem::remove(app_dir / ".stfolder");
  auto overview = refresh();
  EXPECT_TRUE(std::filesystem::is_directory(app_dir / ".stfolder"));
  EXPECT_EQ(overview.stopped, std::nullopt);
  EXPECT_EQ(engine_error(), "");
  std::ofstream(server_dir / "nou.pdf") << "new";
  server->rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(app_dir / "nou.pdf"); }, 60s))
      << "the folder syncs on";
  EXPECT_TRUE(at_office()) << "nothing deleted at the office";

  // The marker gone with a client's folder (a move stopped part-way, a disk not mounted): told at the very
  // next refresh, before the engine has seen anything.
  const auto elsewhere = h.root() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::rename(app_dir / "Acme", elsewhere / "Acme");
  std::filesystem::remove(app_dir / ".stfolder");
  overview = refresh();
  EXPECT_EQ(engine_error(), "") << "the engine has not looked yet";
  EXPECT_EQ(overview.state, SyncState::Problems);
  EXPECT_EQ(overview.stopped, StopReason::MarkerMissing);
  EXPECT_EQ(overview.missing, 2u);
  EXPECT_FALSE(std::filesystem::exists(app_dir / ".stfolder"));
  EXPECT_EQ(tray->tooltip(),
            "Durnavel Sync \u00b7 Carpeta aturada: falten 2 fitxers a la carpeta d\u2019empreses");
  monitor->set_moved_to(elsewhere.string());
  refresh();
  auto payload = h.shell.emitted("sync:overview").back().payload;
  EXPECT_EQ(payload.at("stopped"), "markerMissing");
  EXPECT_EQ(payload.at("missing"), 2);
  EXPECT_EQ(payload.at("movedTo"), elsewhere.string());
  // The user asks to look again: still missing, still not made.
  h.run(check_folder_again(h.app));
  EXPECT_EQ(monitor->overview_snapshot().missing, 2u);
  EXPECT_FALSE(std::filesystem::exists(app_dir / ".stfolder"));

  // Paused (as a move holds it): told as paused, nothing made.
  h.run(toggle_folder_pause(h.app));
  EXPECT_EQ(monitor->overview_snapshot().state, SyncState::Paused);
  EXPECT_EQ(monitor->overview_snapshot().stopped, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(app_dir / ".stfolder"));
  h.run(toggle_folder_pause(h.app));

  // The files back: the marker is made again, the folder runs, and the office lost nothing.
  std::filesystem::rename(elsewhere / "Acme", app_dir / "Acme");
  monitor->set_moved_to(std::nullopt);
  EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  EXPECT_TRUE(std::filesystem::is_directory(app_dir / ".stfolder"));
  payload = h.shell.emitted("sync:overview").back().payload;
  EXPECT_EQ(payload.at("missing"), 0);
  EXPECT_EQ(payload.at("movedTo"), nullptr);
  std::ofstream(server_dir / "nou2.pdf") << "newer";
  server->rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(app_dir / "nou2.pdf"); }, 60s));
  EXPECT_TRUE(at_office());
  for (const auto& file : office_files) {
    const auto info = server->rest(
        Method::Get, "/rest/db/file?folder=" + kFolder + "&file=" + syncthing::encode_path(file.string()));
    EXPECT_FALSE(info.at("global").value("deleted", true)) << file;
  }
}

// Another account renamed the folder away and put an empty folder with a marker in its place. The program's
// next refresh pauses it before the engine scans the place (asked to scan here at once, as a watcher's
// restart would), and tells it; the user's resume does not resume it; with the folder back it runs again,
// and neither this computer's index nor the office lost a file.
TEST_F(OverviewEngineTest, AnotherFolderPutInItsPlaceIsPausedAndToldNeverSyncedAsDeletions) {
  monitor->set_blocking(
      [this](std::function<void()> work) { return h.runtime.run_blocking(std::move(work)); });
  std::unique_ptr<test::StandaloneEngine> server;
  const auto app_dir = share_with_server(*this, server);
  const auto server_dir = h.root() / "server-companies";
  for (const auto* client : {"Acme", "Beta"}) std::filesystem::create_directories(app_dir / client);
  std::ofstream(app_dir / "Acme" / "Factura 1.pdf") << "one";
  std::ofstream(app_dir / "Acme" / "Factura 2.pdf") << "two";
  std::ofstream(app_dir / "Beta" / "Nòmina.pdf") << "three";
  app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  const std::vector<std::filesystem::path> office_files = {"contract.pdf", "Acme/Factura 1.pdf",
                                                           "Acme/Factura 2.pdf", "Beta/Nòmina.pdf"};
  const auto at_office = [&] {
    return std::all_of(office_files.begin(), office_files.end(),
                       [&](const auto& file) { return std::filesystem::exists(server_dir / file); });
  };
  ASSERT_TRUE(test::eventually(at_office, 60s));
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  const auto local_deleted = [&] {
    return app_rest(Method::Get, "/rest/db/status?folder=" + kFolder).value("localDeleted", -1);
  };
  const auto paused = [&] { return app_rest(Method::Get, "/rest/config/folders/" + kFolder).at("paused"); };
  const auto scan = [&] {
    try {
      app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
    } catch (const Failure&) {
    }
  };

  const auto away = h.root() / "renamed away";
  std::filesystem::rename(app_dir, away);
  std::filesystem::create_directories(app_dir / ".stfolder");
  auto overview = refresh();
  EXPECT_EQ(overview.state, SyncState::Problems);
  EXPECT_EQ(overview.stopped, StopReason::FolderReplaced);
  EXPECT_EQ(overview.missing, 4u);
  EXPECT_EQ(paused(), true);
  EXPECT_EQ(h.shell.emitted("sync:overview").back().payload.at("stopped"), "folderReplaced");
  EXPECT_EQ(tray->tooltip(),
            "Durnavel Sync \u00b7 Carpeta aturada: al lloc de la carpeta d\u2019empreses hi ha "
            "una altra carpeta");
  EXPECT_EQ(h.log_lines("another folder stands at its place").size(), 1u);

  scan();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(local_deleted(), 0);
  // Resuming would let the engine take the files as deleted: the folder stays paused and told.
  h.run(toggle_folder_pause(h.app));
  EXPECT_EQ(paused(), true);
  EXPECT_EQ(monitor->overview_snapshot().stopped, StopReason::FolderReplaced);
  EXPECT_EQ(refresh().missing, 4u) << "told again by the next refresh";
  // Chosen again as its own place: there is nothing to change to.
  try {
    h.run(syncthing::change_folder_location(*manager, h.runtime, kFolder, app_dir.string()));
    ADD_FAILURE() << "a location change went on";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), syncthing::kLocationFolderReplaced);
  }

  std::filesystem::remove_all(app_dir);
  std::filesystem::rename(away, app_dir);
  EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  EXPECT_EQ(paused(), false);
  scan();
  std::ofstream(server_dir / "nou.pdf") << "new";
  server->rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(app_dir / "nou.pdf"); }, 60s));
  EXPECT_EQ(local_deleted(), 0);
  EXPECT_TRUE(at_office());
  for (const auto& file : office_files) {
    const auto info = server->rest(
        Method::Get, "/rest/db/file?folder=" + kFolder + "&file=" + syncthing::encode_path(file.string()));
    EXPECT_FALSE(info.at("global").value("deleted", true)) << file;
  }
}

// Another folder at the place, and the user chooses a new place (the folder set up there may be lost): the
// content of the folder at the place is not carried there with the index, which would tell the office the
// files were deleted. The engine joins the office afresh at the new place, takes its files and runs.
TEST_F(OverviewEngineTest, AFolderHeldForAnotherAtItsPlaceMovesOnlyAfresh) {
  monitor->set_blocking(
      [this](std::function<void()> work) { return h.runtime.run_blocking(std::move(work)); });
  std::unique_ptr<test::StandaloneEngine> server;
  const auto app_dir = share_with_server(*this, server);
  const auto server_dir = h.root() / "server-companies";
  std::filesystem::create_directories(app_dir / "Acme");
  std::ofstream(app_dir / "Acme" / "Factura 1.pdf") << "one";
  app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  ASSERT_TRUE(
      test::eventually([&] { return std::filesystem::exists(server_dir / "Acme" / "Factura 1.pdf"); }, 60s));
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  std::filesystem::rename(app_dir, h.root() / "lost");
  std::filesystem::create_directories(app_dir / ".stfolder");
  ASSERT_EQ(refresh().stopped, StopReason::FolderReplaced);

  const auto fresh = h.root() / "Nova";
  h.run(syncthing::change_folder_location(*manager, h.runtime, kFolder, fresh.string()));
  const Json config = app_rest(Method::Get, "/rest/config/folders/" + kFolder);
  EXPECT_EQ(config.at("path"), fresh.string());
  EXPECT_EQ(config.at("paused"), false);
  EXPECT_TRUE(
      test::eventually([&] { return std::filesystem::exists(fresh / "Acme" / "Factura 1.pdf"); }, 60s));
  EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  EXPECT_EQ(app_rest(Method::Get, "/rest/db/status?folder=" + kFolder).value("localDeleted", -1), 0);
  for (const char* file : {"contract.pdf", "Acme/Factura 1.pdf"}) {
    EXPECT_TRUE(std::filesystem::exists(server_dir / file)) << file;
    const auto info = server->rest(
        Method::Get, "/rest/db/file?folder=" + kFolder + "&file=" + syncthing::encode_path(file));
    EXPECT_FALSE(info.at("global").value("deleted", true)) << file;
  }
}

// The same with the engine's watcher on, as the program sets the folder up: it scans the swapped place about
// a second later. The watch on the place starts the refresh that pauses it first; nothing is deleted.
TEST_F(OverviewEngineTest, AnotherFolderPutInItsPlaceIsPausedBeforeTheEnginesWatcherScansIt) {
  monitor->set_blocking(
      [this](std::function<void()> work) { return h.runtime.run_blocking(std::move(work)); });
  monitor->set_place_watch(PlaceWatch::start(
      h.runtime.executor(), [this] { h.runtime.spawn(refresh_overview(h.app, std::nullopt)); }));
  std::unique_ptr<test::StandaloneEngine> server;
  const auto app_dir = share_with_server(*this, server, {{"fsWatcherEnabled", true}, {"fsWatcherDelayS", 1}});
  std::filesystem::create_directories(app_dir / "Acme");
  std::ofstream(app_dir / "Acme" / "Factura 1.pdf") << "one";
  std::ofstream(app_dir / "Acme" / "Factura 2.pdf") << "two";
  app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  ASSERT_TRUE(test::eventually(
      [&] { return std::filesystem::exists(h.root() / "server-companies" / "Acme" / "Factura 2.pdf"); },
      60s));
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);

  std::filesystem::rename(app_dir, h.root() / "renamed away");
  std::filesystem::create_directories(app_dir / ".stfolder");
  EXPECT_TRUE(test::eventually(
      [&] { return monitor->overview_snapshot().stopped == StopReason::FolderReplaced; }, 10s));
  std::this_thread::sleep_for(5s);  // past the watcher's delay and its scan
  const auto status = app_rest(Method::Get, "/rest/db/status?folder=" + kFolder);
  EXPECT_EQ(status.value("localDeleted", -1), 0);
  EXPECT_EQ(app_rest(Method::Get, "/rest/config/folders/" + kFolder).at("paused"), true);
}

// The folder taken away (marker included) and put back: the engine stops it and would look at it again only
// at its own slow schedule, far beyond this wait. The program's refreshes see the place whole again and ask
// the engine to look at once, with no user action: the folder runs again, and the office lost nothing.
// While only the marker is back the missing files are told, and the engine is not asked to look.
TEST_F(OverviewEngineTest, AFolderPutBackWholeRunsAgainByItselfWithinSeconds) {
  monitor->set_blocking(
      [this](std::function<void()> work) { return h.runtime.run_blocking(std::move(work)); });
  std::unique_ptr<test::StandaloneEngine> server;
  // The watcher on, as the program sets the folder up.
  const auto app_dir = share_with_server(*this, server, {{"fsWatcherEnabled", true}, {"fsWatcherDelayS", 1}});
  const auto server_dir = h.root() / "server-companies";
  std::filesystem::create_directories(app_dir / "Acme");
  std::ofstream(app_dir / "Acme" / "Factura 1.pdf") << "one";
  app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  const std::vector<std::filesystem::path> office_files = {"contract.pdf", "Acme/Factura 1.pdf"};
  const auto at_office = [&] {
    return std::all_of(office_files.begin(), office_files.end(),
                       [&](const auto& file) { return std::filesystem::exists(server_dir / file); });
  };
  ASSERT_TRUE(test::eventually(at_office, 60s));
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  const auto engine_status = [&] { return app_rest(Method::Get, "/rest/db/status?folder=" + kFolder); };
  const auto scan = [&] {
    try {
      app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
    } catch (const Failure&) {
    }
  };
  const auto away = h.root() / "away";

  struct Case {
    const char* what;
    bool whole;  // the folder itself renamed, else its entries, leaving it empty
  };
  for (const Case c : {Case{"the folder itself", true}, Case{"its entries, one by one", false}}) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> entries = {".stfolder", "contract.pdf", "Acme"};
    if (c.whole) {
      std::filesystem::rename(app_dir, away);
    } else {
      std::filesystem::create_directories(away);
      for (const auto& name : entries) std::filesystem::rename(app_dir / name, away / name);
    }
    // The engine sees it at its next scan and stops the folder.
    scan();
    ASSERT_TRUE(test::eventually([&] { return !engine_status().value("error", std::string()).empty(); }));
    EXPECT_EQ(refresh().state, SyncState::Problems);

    if (c.whole) {
      std::filesystem::rename(away, app_dir);
    } else {
      // The marker first: the files are still missing, so the engine is left stopped and they are told.
      std::filesystem::rename(away / ".stfolder", app_dir / ".stfolder");
      const auto overview = refresh();
      EXPECT_EQ(overview.state, SyncState::Problems);
      EXPECT_EQ(overview.stopped, StopReason::MarkerMissing);
      EXPECT_EQ(overview.missing, 2u);
      EXPECT_NE(engine_status().value("error", std::string()), "") << "not asked to look yet";
      for (const auto& name : entries)
        if (name != ".stfolder") std::filesystem::rename(away / name, app_dir / name);
      std::filesystem::remove(away);
    }
    // The program's own refreshes, no "check again": running within seconds.
    const auto overview = refresh_until(SyncState::UpToDate, 20s);
    EXPECT_EQ(overview.state, SyncState::UpToDate);
    EXPECT_EQ(overview.stopped, std::nullopt);
    const auto status = engine_status();
    EXPECT_EQ(status.value("error", std::string()), "");
    EXPECT_NE(status.value("state", std::string()), "error");
    EXPECT_EQ(status.value("localDeleted", -1), 0);
  }
  // It syncs again, and the office lost nothing.
  std::ofstream(server_dir / "nou.pdf") << "new";
  server->rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(app_dir / "nou.pdf"); }, 60s));
  EXPECT_TRUE(at_office());
}

// This computer's disk full where the folder lies (here: all of it asked to stay free): every download
// fails. The page and the tray say the disk is full, and the listing shows the file that cannot arrive as
// a problem with that reason, not as a file on its way.
TEST_F(OverviewEngineTest, AFullDiskIsToldAsSuchAndTheFileThatCannotArriveIsAProblem) {
  std::unique_ptr<test::StandaloneEngine> server;
  share_with_server(*this, server, Json{{"minDiskFree", {{"value", 100}, {"unit", "%"}}}});
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);

  std::ofstream(h.root() / "server-companies" / "nou.pdf") << "new contract";
  server->rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  const auto overview = refresh_until(SyncState::Problems, 120s);
  EXPECT_EQ(overview.state, SyncState::Problems);
  EXPECT_EQ(overview.stopped, StopReason::DiskFull);
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 Carpeta aturada: no queda espai al disc");

  const auto engine = h.app.state().try_get<EngineAccess>();
  const syncthing::FolderRef companies{kFolder, overview.folder_path.value_or(""), server->device_id()};
  const auto listing =
      h.run(browse::list_folder(engine->get_if_running, engine->get_text_if_running, companies, "",
                                browse::FileSyncState{browse::FileSyncState::Kind::Uploading}));
  const auto incoming = std::find_if(listing.begin(), listing.end(), [](const browse::FolderEntry& entry) {
    return entry.name == "nou.pdf";
  });
  ASSERT_NE(incoming, listing.end()) << nlohmann::ordered_json(listing).dump();
  EXPECT_TRUE(incoming->incoming);
  EXPECT_EQ(incoming->local, browse::FileSyncState::error(browse::ErrorReason::DiskFull))
      << nlohmann::ordered_json(listing).dump();
}

// Two people changed one file at once: the engine keeps the other version as a conflict copy and reports no
// error for it. The page and the tray tell of a problem until the copy is gone, never "Tot al dia".
TEST_F(OverviewEngineTest, TheEnginesConflictCopyIsAProblemUntilSettled) {
  std::unique_ptr<test::StandaloneEngine> server;
  const auto app_dir = share_with_server(*this, server);
  ASSERT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);

  const auto set_paused = [&](bool paused) {
    app_rest(Method::Patch, "/rest/config/folders/" + kFolder, Json{{"paused", paused}});
  };
  set_paused(true);
  std::ofstream(app_dir / "contract.pdf") << "contract, as Anna left it";
  std::ofstream(h.root() / "server-companies" / "contract.pdf") << "contract, as the office left it";
  server->rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  set_paused(false);
  const auto copies = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(app_dir))
      if (entry.path().filename().string().find(".sync-conflict-") != std::string::npos)
        found.push_back(entry);
    return found;
  };
  const auto overview = refresh_until(SyncState::Problems, 120s);
  ASSERT_EQ(copies().size(), 1u);
  EXPECT_EQ(overview.problems, 1u);
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 1 fitxer amb problemes");
  EXPECT_EQ(h.shell.emitted("sync:overview").back().payload.at("state"), "problems");

  // Settled: the copy deleted.
  std::filesystem::remove(copies().front());
  app_rest(Method::Post, "/rest/db/scan?folder=" + kFolder);
  EXPECT_EQ(refresh_until(SyncState::UpToDate).state, SyncState::UpToDate);
  EXPECT_EQ(tray->tooltip(), "Durnavel Sync \u00b7 Tot al dia");
}

TEST_F(OverviewEngineTest, ToggleWithoutAFolderFailsAndRefreshesNothing) {
  h.run(manager->ensure_running(h.runtime));
  try {
    h.run(toggle_folder_pause(h.app));
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text(), "No hi ha cap carpeta configurada");
  }
  EXPECT_TRUE(h.shell.emitted("sync:overview").empty());
}

// A frozen engine answers nothing: within the event poll's limit and one read's, the overview that the
// page and the tray see no longer says that everything is up to date.
TEST(OverviewFrozenEngine, LeavesUpToDateOnceTheEngineStopsAnswering) {
  test::AppEngineHarness h;
  auto manager = h.manager(
      {}, {.locate_engine = {}, .start_event_loop = syncthing::start_sync_event_loop, .request_limit = 2s});
  manager->set_overview_refresh(
      [&h](std::optional<std::string> file) { return refresh_overview(h.app, std::move(file)); });
  h.app.state().manage(std::make_shared<EngineAccess>(engine_access(manager)));
  auto monitor = std::make_shared<MonitorState>(std::chrono::steady_clock::now());
  h.app.state().manage(monitor);
  h.run(manager->ensure_running(h.runtime));

  const auto app_listen = syncthing::pick_free_port();
  const auto server_listen = syncthing::pick_free_port();
  test::listen_on_loopback(h.runtime, manager->gui_port(), manager->current_api_key(), app_listen);
  test::StandaloneEngine server(h.runtime, h.root() / "server");
  test::listen_on_loopback(h.runtime, server.gui_port(), server.api_key(), server_listen);
  const std::string app_id = h.run(manager->request(Method::Get, "/rest/system/status")).at("myID");
  const std::string server_id = server.device_id();
  std::filesystem::create_directories(h.root() / "app-companies");
  std::filesystem::create_directories(h.root() / "server-companies");
  h.run(manager->request(Method::Post, "/rest/config/devices", device(server_id, server_listen)));
  h.run(manager->request(Method::Post, "/rest/config/folders",
                         folder(h.root() / "app-companies", app_id, server_id)));
  server.rest(Method::Post, "/rest/config/devices", device(app_id, app_listen));
  server.rest(Method::Post, "/rest/config/folders", folder(h.root() / "server-companies", server_id, app_id));
  ASSERT_TRUE(
      test::eventually([&] { return monitor->overview_snapshot().state == SyncState::UpToDate; }, 60s))
      << "the event loop's refreshes never showed the folder up to date";

  const auto processes = manager->engine_processes();
  for (const int pid : processes) ::kill(pid, SIGSTOP);
  const auto frozen_at = std::chrono::steady_clock::now();
  const auto poll_and_read = syncthing::kEventPollHold + 2 * manager->request_limit();
  EXPECT_TRUE(test::eventually([&] { return monitor->overview_snapshot().state != SyncState::UpToDate; },
                               std::chrono::duration_cast<std::chrono::milliseconds>(poll_and_read + 5s)))
      << "still up to date "
      << std::chrono::duration<double>(std::chrono::steady_clock::now() - frozen_at).count()
      << " s after the engine froze";
  for (const int pid : processes) ::kill(pid, SIGCONT);
}

}  // namespace
}  // namespace durnavel::monitor
