// The page's st_* commands through the dispatcher against the real syncthing: what each one changes, read
// back from the engine's configuration, and what each one answers.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

#include "commands/syncthing_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "support/second_account.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/credential_files.hpp"

namespace durnavel::commands {
namespace {

using namespace std::chrono_literals;
using syncthing::Method;

// A device ID in the engine's own format (check characters included), for a server that never answers.
const std::string kServer = "MFZWI3D-BONSGYC-YLTMRWG-C43ENR5-QXGZDMM-FZWI3DP-BONSGYY-LTMRWAD";
constexpr const char* kNeverStarted = "Syncthing no s’ha iniciat mai en aquesta sessió";

struct Answer {
  bool ok = false;
  Json value;
};

class SyncthingCommands : public ::testing::Test {
 protected:
  SyncthingCommands() { register_syncthing_commands(table); }

  Answer call(const std::string& name, Json args = Json::object()) {
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    const shell::CommandCall call(name, std::move(args), [answer](bool ok, const Json& value) {
      answer->set_value({ok, value});
    });
    EXPECT_TRUE(dispatch(harness.app, table, call));
    if (future.wait_for(120s) != std::future_status::ready) return {false, "no answer"};
    return future.get();
  }
  Json ok(const std::string& name, Json args = Json::object()) {
    const auto answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value;
    return answer.value;
  }
  // The failure a command answers with, its kind and item beside its text.
  Failure failure_of(const std::string& name, Json args) {
    auto answer = std::make_shared<std::promise<Failure>>();
    auto future = answer->get_future();
    const shell::CommandCall call(
        name, std::move(args),
        [answer](bool, const Json& value) { answer->set_value(Failure(value.dump())); }, {},
        [answer](const Failure& failure) { answer->set_value(failure); });
    EXPECT_TRUE(dispatch(harness.app, table, call));
    return future.wait_for(120s) == std::future_status::ready ? future.get() : Failure("no answer");
  }
  std::string failure(const std::string& name, Json args = Json::object()) {
    const auto answer = call(name, std::move(args));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.value;
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }
  Json engine(const std::string& path) { return harness.run(st->request(Method::Get, path)); }
  std::filesystem::path folder_dir(const std::string& name) {
    const auto dir = harness.root() / name;
    std::filesystem::create_directories(dir);
    return dir;
  }
  void add_server() {
    ok("st_add_server_device", {{"deviceId", kServer}, {"name", "Servidor"}, {"addresses", Json::array()}});
  }
  void add_folder(const std::string& id) {
    ok("st_upsert_folder", {{"folderId", id},
                            {"label", id},
                            {"path", folder_dir("f" + std::to_string(++folders)).string()},
                            {"serverDeviceId", kServer}});
  }

  test::AppEngineHarness harness;
  std::shared_ptr<syncthing::SyncthingManager> st = harness.manager();
  CommandTable table;
  int folders = 0;
};

TEST_F(SyncthingCommands, BeforeTheEngineIsStartedNothingIsSentAndThePageIsTold) {
  const std::vector<std::pair<std::string, Json>> calls = {
      {"st_my_id", Json::object()},
      {"st_set_device_name", {{"name", "x"}}},
      {"st_add_server_device", {{"deviceId", kServer}, {"name", "s"}, {"addresses", Json::array()}}},
      {"st_upsert_folder",
       {{"folderId", "f"}, {"label", "l"}, {"path", "/tmp/x"}, {"serverDeviceId", kServer}}},
      {"st_remove_folder", {{"folderId", "f"}}},
      {"st_set_folder_paused", {{"folderId", "f"}, {"paused", true}}},
      {"st_set_folder_path", {{"folderId", "f"}, {"path", "/tmp/y"}}},
      {"st_get_ignores", {{"folderId", "f"}}},
      {"st_get_ignores_error", {{"folderId", "f"}}},
      {"st_set_ignores", {{"folderId", "f"}, {"patterns", Json::array()}}},
      {"st_folder_status", {{"folderId", "f"}}},
      {"st_is_connected_to", {{"deviceId", kServer}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(failure(name, args), kNeverStarted) << name;
  EXPECT_EQ(failure("st_open_gui"), "Syncthing no s’està executant");
  EXPECT_TRUE(harness.engine_processes().empty());
}

TEST_F(SyncthingCommands, IdentityAndServerDevice) {
  EXPECT_TRUE(ok("st_ensure_running").is_null());
  const Json id = ok("st_my_id");
  ASSERT_TRUE(id.is_string());
  EXPECT_EQ(id, engine("/rest/system/status").at("myID"));

  EXPECT_TRUE(ok("st_set_device_name", {{"name", "  Oficina 2  "}}).is_null());
  EXPECT_EQ(engine("/rest/config/devices/" + id.get<std::string>()).at("name"), "  Oficina 2  ");

  ok("st_add_server_device", {{"deviceId", kServer}, {"name", "Servidor"}, {"addresses", Json::array()}});
  auto server = engine("/rest/config/devices/" + kServer);
  EXPECT_EQ(server.at("addresses"), Json({"dynamic"}));
  EXPECT_EQ(server.at("introducer"), true);
  EXPECT_EQ(server.at("name"), "Servidor");

  // The same device again replaces its configuration.
  ok("st_add_server_device", {{"deviceId", kServer}, {"name", "S2"}, {"addresses", {"tcp://127.0.0.1:1"}}});
  server = engine("/rest/config/devices/" + kServer);
  EXPECT_EQ(server.at("addresses"), Json({"tcp://127.0.0.1:1"}));
  EXPECT_EQ(server.at("name"), "S2");

  EXPECT_EQ(ok("st_is_connected_to", {{"deviceId", kServer}}), false);
  EXPECT_EQ(ok("st_is_connected_to", {{"deviceId", "NOT-LISTED"}}), false);
}

// A folder set up by an earlier version, which wrote received files with the server's modes, is told to
// keep this account's modes when the page next makes sure the engine runs.
TEST_F(SyncthingCommands, AnEarlierFolderKeepsReceivedFilesPrivateFromTheNextStart) {
  ok("st_ensure_running");
  add_server();
  const auto path = folder_dir("Antiga");
  Json body = {{"id", "antiga"}, {"path", path.string()}, {"ignorePerms", false}};
  harness.run(st->request(Method::Put, "/rest/config/folders/antiga", std::move(body)));
  ASSERT_EQ(engine("/rest/config/folders/antiga").at("ignorePerms"), false);
  ok("st_ensure_running");
  EXPECT_EQ(engine("/rest/config/folders/antiga").at("ignorePerms"), true);
}

// Folders an earlier version left open are closed when the page next makes sure the engine runs, every one
// of them; the answer names the folders closed now (the page tells the user once), and none the next time.
// Another account's folder is left as it is, and named not.
TEST_F(SyncthingCommands, EveryFolderLeftOpenIsClosedAtTheNextStartAndOnlyThoseAreNamed) {
  ok("st_ensure_running");
  add_server();
  const struct {
    const char* id;
    unsigned mode;
    bool theirs;
    bool closed;
  } cases[] = {
      {"oberta", 0755, false, true},
      {"tancada", 0700, false, false},
      {"d-un-altre", 0755, true, false},
      {"cercable", 0711, false, true},
  };
  std::set<std::string> closed;
  for (const auto& c : cases) {
    const auto path = folder_dir(c.id);
    std::filesystem::permissions(path, std::filesystem::perms(c.mode));
    if (c.theirs) test::give_to_nobody(path, harness.root());
    Json body = {{"id", c.id}, {"path", path.string()}};
    harness.run(st->request(Method::Put, std::string("/rest/config/folders/") + c.id, std::move(body)));
    if (c.closed) closed.insert(path.string());
  }
  const Json answer = ok("st_ensure_running");
  ASSERT_TRUE(answer.contains("closedFolders")) << answer;
  EXPECT_EQ(answer.at("closedFolders").get<std::set<std::string>>(), closed);
  EXPECT_EQ(answer.at("closedFolders").size(), closed.size());
  for (const auto& c : cases) {
    const auto mode = std::filesystem::status(harness.root() / c.id).permissions();
    EXPECT_EQ(static_cast<unsigned>(mode), c.closed ? 0700u : c.mode) << c.id;
  }
  EXPECT_TRUE(ok("st_ensure_running").is_null()) << "told once";
}

TEST_F(SyncthingCommands, FolderUpsertPauseMoveStatusAndRemoval) {
  ok("st_ensure_running");
  const auto my_id = ok("st_my_id").get<std::string>();
  add_server();  // the page adds the server first: the engine keeps only devices it knows in a folder
  const auto path = folder_dir("Empreses");
  std::ofstream(path / "a.txt") << "0123456789";
  ok("st_upsert_folder",
     {{"folderId", "empreses"}, {"label", "Empreses"}, {"path", path.string()}, {"serverDeviceId", kServer}});
  auto folder = engine("/rest/config/folders/empreses");
  EXPECT_EQ(folder.at("label"), "Empreses");
  EXPECT_EQ(folder.at("path"), path.string());
  EXPECT_EQ(folder.at("type"), "sendreceive");
  EXPECT_EQ(folder.at("fsWatcherDelayS"), 1);
  EXPECT_EQ(folder.at("ignorePerms"), true);
  EXPECT_EQ(folder.at("paused"), false);
  std::set<std::string> devices;
  for (const auto& device : folder.at("devices")) devices.insert(device.at("deviceID").get<std::string>());
  EXPECT_EQ(devices, (std::set<std::string>{my_id, kServer}));

  ASSERT_TRUE(test::eventually([&] {
    return ok("st_folder_status", {{"folderId", "empreses"}})["state"] == "idle";
  }));
  auto status = ok("st_folder_status", {{"folderId", "empreses"}});
  // The page receives the fields in this order.
  EXPECT_EQ(status.dump(),
            R"({"state":"idle","completion":100.0,"needBytes":0,"globalBytes":10,"paused":false})");

  ok("st_set_folder_paused", {{"folderId", "empreses"}, {"paused", true}});
  EXPECT_EQ(engine("/rest/config/folders/empreses").at("paused"), true);
  status = ok("st_folder_status", {{"folderId", "empreses"}});
  EXPECT_EQ(status["state"], "paused");
  EXPECT_EQ(status["paused"], true);
  ok("st_set_folder_paused", {{"folderId", "empreses"}, {"paused", false}});
  EXPECT_EQ(engine("/rest/config/folders/empreses").at("paused"), false);

  // Moved while it runs onto a place holding a copy of its file: the copy is compared, the files go along,
  // and it runs again at the new place.
  const auto moved = folder_dir("Moved");
  std::ofstream(moved / "a.txt") << "0123456789";
  std::ofstream(path / "b.txt") << "bb";
  ok("st_set_folder_path", {{"folderId", "empreses"}, {"path", moved.string()}});
  EXPECT_EQ(engine("/rest/config/folders/empreses").at("path"), moved.string());
  EXPECT_EQ(engine("/rest/config/folders/empreses").at("paused"), false);
  EXPECT_TRUE(std::filesystem::exists(moved / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(path / "a.txt"));
  EXPECT_TRUE(std::filesystem::exists(moved / "b.txt"));
  // The page hears how far the comparison (a.txt, both places hold it) and then the move (b.txt, in files and
  // bytes) are: from none of their items to all of them.
  std::vector<std::string> moving;
  for (const auto& e : harness.shell.emitted("folder:moving")) moving.push_back(e.payload.dump());
  EXPECT_EQ(moving, (std::vector<std::string>{
                        R"({"phase":"comparing","done":0,"total":1,"bytesDone":0,"bytesTotal":0})",
                        R"({"phase":"comparing","done":1,"total":1,"bytesDone":0,"bytesTotal":0})",
                        R"({"phase":"moving","done":0,"total":1,"bytesDone":0,"bytesTotal":2})",
                        R"({"phase":"moving","done":1,"total":1,"bytesDone":2,"bytesTotal":2})",
                    }));

  EXPECT_EQ(failure("st_folder_status", {{"folderId", "unknown"}}), "syncthing returned 404 Not Found");
  ok("st_remove_folder", {{"folderId", "empreses"}});
  EXPECT_EQ(engine("/rest/config/folders"), Json::array());
  EXPECT_TRUE(ok("st_remove_folder", {{"folderId", "empreses"}}).is_null()) << "this engine accepts it again";
  EXPECT_TRUE(std::filesystem::exists(moved / "a.txt")) << "removing the folder touches no file";
}

// The folder's content goes to the new place with its ignore list and its settings, the engine keeps its
// index there and calls nothing deleted; a folder whose old place no longer holds it starts afresh; one
// moved there whole keeps its index.
TEST_F(SyncthingCommands, AMovedFolderSyncsAtItsNewPlaceAndCallsNothingDeleted) {
  ok("st_ensure_running");
  add_server();
  add_folder("empreses");
  const std::filesystem::path old_place =
      engine("/rest/config/folders/empreses").at("path").get<std::string>();
  std::ofstream(old_place / "a.txt") << "a\n";
  ok("st_set_ignores", {{"folderId", "empreses"}, {"patterns", {"*.tmp"}}});
  harness.run(st->request(Method::Post, "/rest/db/scan?folder=empreses"));
  ASSERT_EQ(engine("/rest/db/status?folder=empreses").at("localFiles"), 1);
  const Json before = engine("/rest/config/folders/empreses");
  const Json scanned = engine("/rest/db/file?folder=empreses&file=a.txt").at("local");

  ok("st_set_folder_paused", {{"folderId", "empreses"}, {"paused", true}});
  const auto place = harness.root() / "Nou";
  std::filesystem::create_directories(place);
  ok("st_set_folder_path", {{"folderId", "empreses"}, {"path", place.string()}});
  Json after = engine("/rest/config/folders/empreses");
  EXPECT_EQ(after.at("path"), place.string());
  EXPECT_EQ(after.at("paused"), true) << "left paused as it was";
  after["path"] = before.at("path");
  after["paused"] = before.at("paused");
  EXPECT_EQ(after, before) << "every other setting is kept";
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "empreses"}}), Json({"*.tmp"}))
      << "the ignore list goes along";
  EXPECT_FALSE(std::filesystem::exists(old_place / "a.txt")) << "the file went along";

  ok("st_set_folder_paused", {{"folderId", "empreses"}, {"paused", false}});
  std::ofstream(place / "c.txt") << "c\n";
  std::ofstream(place / "b.tmp") << "b\n";
  harness.run(st->request(Method::Post, "/rest/db/scan?folder=empreses"));
  EXPECT_TRUE(test::eventually([&] {
    return ok("st_folder_status", {{"folderId", "empreses"}})["state"] == "idle";
  }));
  const Json status = engine("/rest/db/status?folder=empreses");
  EXPECT_EQ(status.at("localDeleted"), 0);
  EXPECT_EQ(status.at("localFiles"), 2) << "a.txt as it was, c.txt sent, b.tmp ignored";
  EXPECT_EQ(engine("/rest/db/file?folder=empreses&file=a.txt").at("local").at("version"),
            scanned.at("version"))
      << "the index went along";

  // Places that cannot hold the folder are refused before anything changes.
  for (const auto& [chosen, text] : std::vector<std::pair<std::filesystem::path, std::string>>{
           {place / "Client", "La nova ubicació no pot ser dins de la carpeta actual"},
           {harness.root(), "La nova ubicació no pot contenir la carpeta actual"},
           {"/proc", "No es pot escriure a la ubicació triada"},
       }) {
    EXPECT_EQ(failure("st_set_folder_path", {{"folderId", "empreses"}, {"path", chosen.string()}}), text);
    EXPECT_EQ(engine("/rest/config/folders/empreses").at("path"), place.string());
  }
  EXPECT_FALSE(std::filesystem::exists(place / "Client"));

  // Moved whole, marker included: the index still describes it and is kept.
  const Json sent = engine("/rest/db/file?folder=empreses&file=c.txt").at("local");
  const auto moved = harness.root() / "Mogut";
  std::filesystem::rename(place, moved);
  ok("st_set_folder_path", {{"folderId", "empreses"}, {"path", moved.string()}});
  harness.run(st->request(Method::Post, "/rest/db/scan?folder=empreses"));
  EXPECT_EQ(engine("/rest/db/file?folder=empreses&file=c.txt").at("local").at("version"), sent.at("version"));
  EXPECT_TRUE(test::eventually([&] {
    return ok("st_folder_status", {{"folderId", "empreses"}})["state"] == "idle";
  }));
}

TEST_F(SyncthingCommands, IgnorePatternsRoundTripAndInvalidOnesFail) {
  ok("st_ensure_running");
  add_folder("empreses");
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "empreses"}}), Json::array());
  const Json patterns = {"*.tmp", "(?i)~$*", "", "*.tmp", "/Arxiu"};
  ok("st_set_ignores", {{"folderId", "empreses"}, {"patterns", patterns}});
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "empreses"}}), patterns);

  // The engine writes a list it cannot read and stops the folder for it: the command puts the list it had
  // back, so the folder keeps its patterns and keeps syncing, and names the pattern the engine refused.
  const auto refused =
      failure_of("st_set_ignores", {{"folderId", "empreses"}, {"patterns", {"*.tmp", "  [abc "}}});
  EXPECT_EQ(refused.kind(), FailureKind::IgnoresRefused) << "the page decides on the kind, not on the words";
  EXPECT_EQ(refused.item(), "  [abc ");
  EXPECT_TRUE(refused.text().starts_with("syncthing refused the ignore patterns: invalid pattern \"[abc\""))
      << refused.text();
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "empreses"}}), patterns);
  const std::filesystem::path root = engine("/rest/config/folders/empreses").at("path").get<std::string>();
  std::ofstream(root / "nou.txt") << "nou\n";
  harness.run(st->request(Method::Post, "/rest/db/scan?folder=empreses"));
  EXPECT_EQ(ok("st_folder_status", {{"folderId", "empreses"}}).at("state"), "idle");
  EXPECT_EQ(engine("/rest/db/file?folder=empreses&file=nou.txt").at("local").at("name"), "nou.txt")
      << "a new file still reaches the index";

  // A file written by hand that the engine cannot read: the page reads its lines and the engine's words on
  // them, which name the refused line; nothing once the file is mended.
  EXPECT_EQ(ok("st_get_ignores_error", {{"folderId", "empreses"}}), nullptr);
  std::ofstream(root / ".stignore") << "*.tmp\n  [abc\n";
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "empreses"}}), Json({"*.tmp", "[abc"}));
  const Json words = ok("st_get_ignores_error", {{"folderId", "empreses"}});
  ASSERT_TRUE(words.is_string()) << words;
  EXPECT_TRUE(words.get<std::string>().starts_with("invalid pattern \"[abc\" in ignore file")) << words;
  ok("st_set_ignores", {{"folderId", "empreses"}, {"patterns", patterns}});
  EXPECT_EQ(ok("st_get_ignores_error", {{"folderId", "empreses"}}), nullptr);

  // A list refused by a file it includes names no pattern of the page's.
  const auto included =
      failure_of("st_set_ignores", {{"folderId", "empreses"}, {"patterns", {"#include absent"}}});
  EXPECT_EQ(included.kind(), FailureKind::IgnoresRefused);
  EXPECT_EQ(included.item(), "");
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "empreses"}}), patterns);

  ok("st_set_ignores", {{"folderId", "empreses"}, {"patterns", Json::array()}});
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "empreses"}}), Json::array());
  EXPECT_EQ(failure("st_get_ignores", {{"folderId", "unknown"}}).substr(0, 19), "syncthing returned ");
}

TEST_F(SyncthingCommands, IdentifiersNeverReachAnotherFolderOrEndpoint) {
  ok("st_ensure_running");
  add_folder("x");
  add_folder("a&b?c");  // created under exactly that id
  std::set<std::string> ids;
  for (const auto& f : engine("/rest/config/folders")) ids.insert(f.at("id").get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{"x", "a&b?c"}));
  EXPECT_EQ(ok("st_folder_status", {{"folderId", "a&b?c"}})["paused"], false);
  ok("st_set_ignores", {{"folderId", "a&b?c"}, {"patterns", {"*.odd"}}});
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "a&b?c"}}), Json({"*.odd"}));
  EXPECT_EQ(ok("st_get_ignores", {{"folderId", "x"}}), Json::array());

  for (const std::string id : {"x?paused=true", "x/", "../folders/x", "x#", "x%3F"}) {
    EXPECT_FALSE(call("st_set_folder_paused", {{"folderId", id}, {"paused", true}}).ok) << id;
    call("st_remove_folder", {{"folderId", id}});  // whatever the engine answers, x must stay
  }
  EXPECT_EQ(engine("/rest/config/folders/x").at("paused"), false);
  EXPECT_EQ(engine("/rest/config/folders").size(), 2u);
}

TEST_F(SyncthingCommands, PanelOpensInTheApplicationsOwnWindowWithTheEnginesLogin) {
  ok("st_ensure_running");
  EXPECT_TRUE(ok("st_open_gui").is_null());
  const auto login = syncthing::load_gui_credentials(st->home());
  ASSERT_EQ(harness.shell.panels.size(), 1u);
  EXPECT_EQ(harness.shell.panels[0].url, "http://127.0.0.1:" + std::to_string(st->gui_port()));
  EXPECT_EQ(harness.shell.panels[0].user, login.user);
  EXPECT_EQ(harness.shell.panels[0].password, login.password);
  EXPECT_TRUE(harness.shell.desktop_facility.opened.empty());
  harness.shell.panel_fail_with = "no display";
  EXPECT_EQ(failure("st_open_gui"), "obre el panell de Syncthing: no display");
  st->stop_sidecar();
  EXPECT_EQ(failure("st_open_gui"), "Syncthing no s’està executant");
}

TEST_F(SyncthingCommands, ArgumentsAreDecodedInTableOrder) {
  EXPECT_EQ(
      failure("st_folder_status", {{"folderId", 7}}),
      "invalid args `folderId` for command `st_folder_status`: invalid type: integer `7`, expected a string");
  EXPECT_EQ(
      failure("st_add_server_device", {{"deviceId", 1}, {"addresses", 2}}),
      "invalid args `deviceId` for command `st_add_server_device`: invalid type: integer `1`, expected a "
      "string");
  EXPECT_EQ(
      failure("st_add_server_device", {{"deviceId", "D"}, {"name", "n"}, {"addresses", {"a", 3}}}),
      "invalid args `addresses` for command `st_add_server_device`: invalid type: integer `3`, expected a "
      "string");
  EXPECT_EQ(failure("st_set_folder_paused", {{"folderId", "f"}}),
            "invalid args `paused` for command `st_set_folder_paused`: command st_set_folder_paused missing "
            "required key paused");
  EXPECT_TRUE(harness.engine_processes().empty());
}

}  // namespace
}  // namespace durnavel::commands
