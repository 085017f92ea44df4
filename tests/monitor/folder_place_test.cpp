// The folder's place looked at by the program itself: the decision, the count of what is missing there, and
// the refresh that tells a missing marker at once and makes it again only when nothing is missing.
#include "monitor/folder_place.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "monitor/refresh_overview.hpp"
#include "support/fake_engine.hpp"
#include "support/instant_clock.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::monitor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(DecideMarker, TellsAndMakesTheMarkerAgainOnlyWhenNothingIsMissing) {
  const std::optional<std::string> moved = "/media/disc/EMPRESES";
  const PlaceLook present{};
  const PlaceLook no_marker{.folder = true, .marker = false};
  const PlaceLook no_folder{.folder = false, .marker = false};
  const MissingCount none{0, true};
  const MissingCount some{213, true};
  const MissingCount unknown{0, false};
  struct Case {
    const char* name;
    bool paused;
    PlaceLook place;
    MissingCount count;
    std::optional<std::string> moved_to;
    std::optional<StopReason> stopped;
    bool remake;
    std::uint64_t missing;
    std::optional<std::string> told_moved_to;
  };
  const Case cases[] = {
      // A move carries the content of a paused folder with no marker at either place, on purpose.
      {"paused, marker gone, files gone", true, no_marker, some, moved, {}, false, 0, {}},
      {"paused, marker gone, nothing missing", true, no_marker, none, {}, {}, false, 0, {}},
      {"paused, folder gone", true, no_folder, none, {}, {}, false, 0, {}},
      {"marker there", false, present, none, moved, {}, false, 0, {}},
      {"marker gone, nothing missing", false, no_marker, none, {}, StopReason::MarkerMissing, true, 0, {}},
      {"marker gone, nothing missing, a place given",
       false,
       no_marker,
       none,
       moved,
       StopReason::MarkerMissing,
       true,
       0,
       {}},
      {"marker gone, files missing", false, no_marker, some, {}, StopReason::MarkerMissing, false, 213, {}},
      {"marker gone, files missing where a move left them", false, no_marker, some, moved,
       StopReason::MarkerMissing, false, 213, moved},
      {"marker gone, count unknown", false, no_marker, unknown, {}, StopReason::MarkerMissing, false, 0, {}},
      {"marker gone, some counted of more", false, no_marker, MissingCount{5, false}, moved,
       StopReason::MarkerMissing, false, 5, moved},
      {"folder gone", false, no_folder, none, {}, StopReason::FolderMissing, false, 0, {}},
      {"folder gone, a move left it elsewhere", false, no_folder, none, moved, StopReason::FolderMissing,
       false, 0, moved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verdict = decide_marker(c.paused, c.place, c.count, c.moved_to);
    EXPECT_EQ(verdict.stopped, c.stopped);
    EXPECT_EQ(verdict.remake, c.remake);
    EXPECT_EQ(verdict.missing, c.missing);
    EXPECT_EQ(verdict.moved_to, c.told_moved_to);
  }
}

// A folder the engine still holds stopped on its place or marker: asked to look again only once the place
// is whole, files included.
TEST(DecideMended, TheEngineLooksAgainOnlyWhenThePlaceIsWhole) {
  EXPECT_TRUE(stopped_on_place(StopReason::MarkerMissing));
  EXPECT_TRUE(stopped_on_place(StopReason::FolderMissing));
  EXPECT_FALSE(stopped_on_place(StopReason::Ignores));
  EXPECT_FALSE(stopped_on_place(std::nullopt));
  struct Case {
    const char* name;
    PlaceLook place;
    MissingCount count;
    std::optional<StopReason> stopped;
    bool rescan;
    std::uint64_t missing;
  };
  const Case cases[] = {
      {"whole", {}, {0, true}, {}, true, 0},
      {"the marker back, files missing", {}, {213, true}, StopReason::MarkerMissing, false, 213},
      {"the marker back, count unknown", {}, {0, false}, {}, false, 0},
      {"the marker still gone", {.folder = true, .marker = false}, {0, true}, {}, false, 0},
      {"the folder still gone", {.folder = false, .marker = false}, {0, true}, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verdict = decide_mended(c.place, c.count);
    EXPECT_EQ(verdict.stopped, c.stopped);
    EXPECT_EQ(verdict.rescan, c.rescan);
    EXPECT_EQ(verdict.missing, c.missing);
    EXPECT_FALSE(verdict.remake);
  }
}

json file(const std::string& name) { return {{"name", name}, {"type", "FILE_INFO_TYPE_FILE"}}; }
json dir(const std::string& name, json children) {
  return {{"name", name}, {"type", "FILE_INFO_TYPE_DIRECTORY"}, {"children", std::move(children)}};
}

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The engine's tree: Acme/{Factura.pdf, 2024/{a.pdf, b.pdf}}, Buxo/c.pdf, top.txt.
json tree() {
  return json::array({dir("Acme", json::array({file("Factura.pdf"),
                                               dir("2024", json::array({file("a.pdf"), file("b.pdf")}))})),
                      dir("Buxo", json::array({file("c.pdf")})), file("top.txt")});
}

TEST(AbsentEntries, NamesWhatThePlaceLacksAndStopsAtItsLimit) {
  test::TempDir place;
  touch(place.path() / "Acme" / "Factura.pdf");
  fs::create_directories(place.path() / "Acme" / "2024");
  touch(place.path() / "Acme" / "2024" / "b.pdf");
  touch(place.path() / "top.txt");
  // A link to nowhere is still there: the engine indexes the link, not its target.
  fs::create_symlink("nowhere", place.path() / "Acme" / "2024" / "a.pdf");

  auto found = absent_entries(tree(), place.path());
  EXPECT_TRUE(found.complete);
  EXPECT_EQ(found.files, std::vector<std::string>{"Buxo/c.pdf"});
  EXPECT_EQ(found.dirs, std::vector<std::string>{"Buxo"});

  fs::remove_all(place.path() / "Acme");
  found = absent_entries(tree(), place.path());
  EXPECT_EQ(found.files, (std::vector<std::string>{"Acme/Factura.pdf", "Acme/2024/a.pdf", "Acme/2024/b.pdf",
                                                   "Buxo/c.pdf"}));
  EXPECT_EQ(found.dirs, (std::vector<std::string>{"Acme", "Acme/2024", "Buxo"}));

  // Seven entries are looked at in all; four of them leave the rest unknown.
  found = absent_entries(tree(), place.path(), 4);
  EXPECT_FALSE(found.complete);
  EXPECT_EQ(found.files, (std::vector<std::string>{"Acme/Factura.pdf", "Acme/2024/a.pdf"}));
  EXPECT_TRUE(absent_entries(json::object(), place.path()).files.empty());
}

Task<void> inline_blocking(std::function<void()> work) {
  work();
  co_return;
}

struct PlaceRefresh : ::testing::Test {
  test::TempDir dir;
  fs::path place = dir.path() / "EMPRESES";
  test::FakeEngine engine;
  test::InstantClock clock;
  const std::string browse = "/rest/db/browse?folder=companies";
  const std::string scan = "POST /rest/db/scan?folder=companies";

  void SetUp() override {
    engine.folder()["path"] = place.string();
    touch(place / "Acme" / "Factura.pdf");
    touch(place / "Acme" / "2024" / "a.pdf");
    touch(place / "Acme" / "2024" / "b.pdf");
    touch(place / "Buxo" / "c.pdf");
    touch(place / "top.txt");
    fs::create_directory(place / ".stfolder");
    engine.answer(browse, tree());
  }
  // Where the move journal on disk says a move left the files, asked with the folder's place.
  std::function<std::optional<std::string>(const std::string&)> journal_place;
  SyncOverview refresh(std::optional<std::string> moved_to = std::nullopt, bool paused = false) {
    engine.folder()["paused"] = paused;
    auto access = engine.access();
    access.moved_files_place = journal_place;
    return test::run_task(compute_overview(access, clock.now, clock.clock(), std::nullopt, nullptr, nullptr,
                                           inline_blocking, std::move(moved_to)));
  }
  // The engine's index has these at this computer.
  void held(std::initializer_list<const char*> paths) {
    for (const char* path : paths)
      engine.answer(std::string("/rest/db/file?folder=companies&file=") + path,
                    {{"local", {{"name", path}, {"deleted", false}, {"ignored", false}}}});
  }
  bool scanned() const {
    const auto requests = engine.requests();
    return std::find(requests.begin(), requests.end(), scan) != requests.end();
  }
};

// The engine still runs the folder (its next scan is far away): the refresh tells it stopped at once.
TEST_F(PlaceRefresh, FilesGoneWithTheMarkerAreCountedAndTheMarkerIsNotMadeAgain) {
  EXPECT_EQ(refresh().state, SyncState::UpToDate);
  EXPECT_FALSE(engine.requested(browse)) << "a place with its marker costs one look";

  fs::remove(place / ".stfolder");
  fs::remove_all(place / "Acme");
  held({"Acme", "Acme/2024", "Acme/Factura.pdf", "Acme/2024/a.pdf", "Acme/2024/b.pdf"});
  auto overview = refresh("/media/disc/EMPRESES");
  EXPECT_EQ(overview.state, SyncState::Problems);
  EXPECT_EQ(overview.stopped, StopReason::MarkerMissing);
  EXPECT_EQ(overview.missing, 3u);
  EXPECT_EQ(overview.moved_to, "/media/disc/EMPRESES");
  EXPECT_FALSE(fs::exists(place / ".stfolder"));
  EXPECT_FALSE(scanned());

  // A move that ended half-way left the rest at its other place: the journal names it.
  journal_place = [this](const std::string& at) -> std::optional<std::string> {
    if (at == place.string()) return "/mnt/nou/EMPRESES";
    return std::nullopt;
  };
  EXPECT_EQ(refresh().moved_to, "/mnt/nou/EMPRESES");
  journal_place = {};

  // Paused (a move under way): told as paused, and nothing is made.
  overview = refresh(std::nullopt, true);
  EXPECT_EQ(overview.state, SyncState::Paused);
  EXPECT_EQ(overview.stopped, std::nullopt);
  EXPECT_EQ(overview.missing, 0u);
  EXPECT_FALSE(fs::exists(place / ".stfolder"));

  // More absent than are asked of the engine one by one: all counted, none asked.
  json many = json::array();
  for (int i = 0; i < 40; ++i) many.push_back(file("f" + std::to_string(i) + ".pdf"));
  engine.answer(browse, many);
  engine.clear_requests();
  overview = refresh();
  EXPECT_EQ(overview.missing, 40u);
  EXPECT_FALSE(engine.requested("/rest/db/file?folder=companies&file=f0.pdf"));
  EXPECT_FALSE(fs::exists(place / ".stfolder"));
}

TEST_F(PlaceRefresh, FewAbsentEntriesAreAskedOfTheEngine) {
  fs::remove(place / ".stfolder");
  fs::remove_all(place / "Buxo");
  // Buxo/c.pdf never reached this computer (ignored here); the folder Buxo it had.
  engine.forget("/rest/db/file?folder=companies&file=Buxo/c.pdf");
  held({"Buxo"});
  auto overview = refresh();
  EXPECT_EQ(overview.stopped, StopReason::MarkerMissing);
  EXPECT_EQ(overview.missing, 1u) << "the folder alone";
  EXPECT_FALSE(fs::exists(place / ".stfolder"));

  // Neither had: nothing missing, the marker is made again and the engine asked to scan.
  engine.answer("/rest/db/file?folder=companies&file=Buxo",
                {{"local", {{"name", "Buxo"}, {"ignored", true}}}});
  overview = refresh();
  EXPECT_TRUE(fs::is_directory(place / ".stfolder"));
  EXPECT_TRUE(scanned());
  EXPECT_EQ(overview.stopped, std::nullopt);
  EXPECT_EQ(overview.state, SyncState::UpToDate);

  // The engine unreachable for one of them: counted, nothing is made.
  fs::remove(place / ".stfolder");
  engine.fail("/rest/db/file?folder=companies&file=Buxo", Failure("refused", FailureKind::EngineUnreachable));
  overview = refresh();
  EXPECT_EQ(overview.stopped, StopReason::MarkerMissing);
  EXPECT_EQ(overview.missing, 1u);
  EXPECT_FALSE(fs::exists(place / ".stfolder"));
}

TEST_F(PlaceRefresh, TheMarkerAloneGoneIsMadeAgainAndAFolderGoneIsTold) {
  fs::remove(place / ".stfolder");
  const auto overview = refresh();
  EXPECT_TRUE(fs::is_directory(place / ".stfolder"));
  EXPECT_TRUE(scanned());
  EXPECT_EQ(overview.stopped, std::nullopt);

  // An index that cannot be read: nothing is known, so nothing is made.
  fs::remove(place / ".stfolder");
  engine.clear_requests();
  engine.fail(browse, "syncthing returned 500 Internal Server Error");
  EXPECT_EQ(refresh().stopped, StopReason::MarkerMissing);
  EXPECT_FALSE(fs::exists(place / ".stfolder"));
  EXPECT_FALSE(scanned());

  fs::remove_all(place);
  const auto gone = refresh("/nou");
  EXPECT_EQ(gone.stopped, StopReason::FolderMissing);
  EXPECT_EQ(gone.moved_to, "/nou");
  EXPECT_FALSE(fs::exists(place));
}

// The marker is made again only while the engine's configuration is what it was when the folder was seen
// running: a location change pauses the folder first, and a marker made at the place it is emptying would let
// the engine take the absent files for deletions.
TEST_F(PlaceRefresh, TheMarkerIsMadeAgainOnlyWhileTheConfigurationIsAsSeen) {
  struct Case {
    const char* what;
    bool changed_since;
    bool made;
  };
  for (const Case c :
       {Case{"nothing changed since", false, true}, Case{"a move paused the folder since", true, false}}) {
    SCOPED_TRACE(c.what);
    fs::remove(place / ".stfolder");
    engine.clear_requests();
    auto access = engine.access();
    const std::uint64_t seen = access.config_version();
    if (c.changed_since)
      engine.folder()["paused"] = true;  // the move's first step, after the refresh read it
    const PrimaryFolder folder{"companies", place.string(), std::string("PEER"), false};
    const auto verdict = test::run_task(check_place(access, folder, inline_blocking, seen, std::nullopt));
    EXPECT_EQ(fs::exists(place / ".stfolder"), c.made);
    EXPECT_EQ(scanned(), c.made);
    EXPECT_FALSE(verdict.remake);
    engine.folder()["paused"] = false;
  }
}

}  // namespace
}  // namespace durnavel::monitor
