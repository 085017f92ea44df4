// The eight states, decided over stand-in engine answers.
#include <gtest/gtest.h>

#include <functional>

#include "monitor/overview_decision.hpp"
#include "monitor/refresh_overview.hpp"
#include "support/fake_engine.hpp"
#include "support/files.hpp"
#include "support/instant_clock.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::monitor {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const char* const kStatus = "/rest/db/status?folder=companies";
const char* const kConnections = "/rest/system/connections";
const char* const kCompletion = "/rest/db/completion?folder=companies&device=PEER";
const char* const kErrors = "/rest/folder/errors?folder=companies";

json errors(int n) {
  json list = json::array();
  for (int i = 0; i < n; ++i) list.push_back({{"path", "f" + std::to_string(i)}, {"error", "x"}});
  return {{"errors", list}};
}

void disconnect(test::FakeEngine& e) {
  e.answer(kConnections, {{"connections", {{"PEER", {{"connected", false}}}}}});
}

struct Case {
  const char* name;
  std::function<void(test::FakeEngine&)> engine;
  std::chrono::steady_clock::duration since_start;
  SyncState state;
  std::uint64_t to_download = 0;
  std::uint64_t to_upload = 0;
  std::uint64_t problems = 0;
  bool has_folder = true;  // folderPath, folderId and currentFile filled in
  std::optional<StopReason> stopped{};
};

TEST(ComputeOverview, EightStatesOverEngineAnswers) {
  const Case cases[] = {
      {"no folder", [](auto& e) { e.answer("/rest/config/folders", json::array()); }, 1s, SyncState::NotSetUp,
       0, 0, 0, false},
      {"engine not started", [](auto& e) { e.set_down(test::FakeEngine::not_started()); }, 1s,
       SyncState::Starting, 0, 0, 0, false},
      {"folder list fails",
       [](auto& e) { e.fail("/rest/config/folders", "syncthing returned 500 Internal Server Error"); }, 1s,
       SyncState::Starting, 0, 0, 0, false},
      {"system status fails",
       [](auto& e) { e.fail("/rest/system/status", syncthing::unreachable("refused")); }, 1s,
       SyncState::Starting, 0, 0, 0, false},
      {"folder status fails", [](auto& e) { e.forget(kStatus); }, 1s, SyncState::Starting, 0, 0, 0, false},
      {"connections fail although the folder was found", [](auto& e) { e.forget(kConnections); }, 1s,
       SyncState::Starting, 0, 0, 0, false},
      {"paused wins over connection, errors and counts",
       [](auto& e) {
         e.folder()["paused"] = true;
         e.answer(kErrors, errors(2));
         e.answer(kStatus, {{"needTotalItems", 5}});
       },
       1s, SyncState::Paused, 5, 0, 2},
      {"paused while not connected",
       [](auto& e) {
         e.folder()["paused"] = true;
         disconnect(e);
       },
       30s, SyncState::Paused},
      {"not connected at 9.9 s", disconnect, 9900ms, SyncState::Connecting},
      {"not connected at 10.0 s", disconnect, 10s, SyncState::Offline},
      {"errors do not count while not connected",
       [](auto& e) {
         disconnect(e);
         e.answer(kErrors, errors(3));
       },
       1s, SyncState::Connecting, 0, 0, 3},
      {"peer missing from the connections",
       [](auto& e) {
         e.answer(kConnections, {{"connections", {{"OTHER", {{"connected", true}}}}}});
       },
       20s, SyncState::Offline},
      {"connected is not the value true",
       [](auto& e) {
         e.answer(kConnections, {{"connections", {{"PEER", {{"connected", "true"}}}}}});
       },
       20s, SyncState::Offline},
      {"connected with errors and downloads",
       [](auto& e) {
         e.answer(kErrors, errors(2));
         e.answer(kStatus, {{"needTotalItems", 5}});
       },
       1s, SyncState::Problems, 5, 0, 2},
      {"downloading",
       [](auto& e) {
         e.answer(kStatus, {{"needTotalItems", 3}, {"needFiles", 9}});
       },
       1s, SyncState::Syncing, 3},
      {"uploading",
       [](auto& e) {
         e.answer(kCompletion, {{"needItems", 4}});
       },
       1s, SyncState::Syncing, 0, 4},
      {"up to date", [](auto&) {}, 1s, SyncState::UpToDate},
      {"needFiles when needTotalItems is absent",
       [](auto& e) {
         e.answer(kStatus, {{"needFiles", 3}});
       },
       1s, SyncState::Syncing, 3},
      {"needTotalItems null is 0, needFiles not consulted",
       [](auto& e) {
         e.answer(kStatus, {{"needTotalItems", nullptr}, {"needFiles", 3}});
       },
       1s, SyncState::UpToDate},
      {"negative and fractional counts are 0",
       [](auto& e) {
         e.answer(kStatus, {{"needTotalItems", -2}});
         e.answer(kCompletion, {{"needItems", 1.5}});
       },
       1s, SyncState::UpToDate},
      {"folder status that is not an object", [](auto& e) { e.answer(kStatus, json::array({7})); }, 1s,
       SyncState::UpToDate},
      {"completion answers 404", [](auto& e) { e.forget(kCompletion); }, 1s, SyncState::UpToDate},
      {"completion unreachable", [](auto& e) { e.fail(kCompletion, syncthing::unreachable("reset")); }, 1s,
       SyncState::UpToDate},
      {"error list fails", [](auto& e) { e.fail(kErrors, "syncthing returned 500"); }, 1s,
       SyncState::UpToDate},
      {"errors null",
       [](auto& e) {
         e.answer(kErrors, {{"errors", nullptr}});
       },
       1s, SyncState::UpToDate},
      {"no peer: only this device",
       [](auto& e) {
         e.folder()["devices"] = {{{"deviceID", "ME"}}};
         e.answer(kErrors, errors(2));
         e.answer(kStatus, {{"needTotalItems", 1}});
       },
       9s, SyncState::Connecting, 1, 0, 2},
      {"no peer after the grace", [](auto& e) { e.folder()["devices"] = json::array(); }, 11s,
       SyncState::Offline},
      {"a folder the engine stopped is one problem though no item failed",
       [](auto& e) {
         e.answer(kStatus, {{"state", "error"}, {"error", "folder marker missing"}});
       },
       1s, SyncState::Problems, 0, 0, 1, true, StopReason::MarkerMissing},
      {"downloads that fail on a full disk stop the folder as a full disk",
       [](auto& e) {
         e.answer(kStatus, {{"state", "idle"}, {"needTotalItems", 2}});
         e.answer(kErrors, {{"errors",
                             {{{"path", "a.pdf"}, {"error", "pull: no such file"}},
                              {{"path", "b.pdf"},
                               {"error", "insufficient space in basic /srv/companies: 0.50 % < 1 %"}}}}});
       },
       1s, SyncState::Problems, 2, 0, 2, true, StopReason::DiskFull},
      {"a full disk's item errors do not count while not connected",
       [](auto& e) {
         disconnect(e);
         e.answer(kErrors, {{"errors", {{{"path", "b.pdf"}, {"error", "no space left on device"}}}}});
       },
       20s, SyncState::Offline, 0, 0, 1},
      {"a stopped folder is a problem whatever the connection",
       [](auto& e) {
         disconnect(e);
         e.answer(kStatus, {{"state", "error"}});
       },
       20s, SyncState::Problems, 0, 0, 1, true, StopReason::Other},
      {"a folder error text alone stops the folder",
       [](auto& e) {
         e.folder()["devices"] = json::array();
         e.answer(kStatus, {{"state", "idle"}, {"error", "loading ignores: invalid pattern"}});
       },
       1s, SyncState::Problems, 0, 0, 1, true, StopReason::Ignores},
      {"a stopped folder keeps the count of its item errors",
       [](auto& e) {
         e.answer(kStatus, {{"state", "error"}, {"needTotalItems", 2}});
         e.answer(kErrors, errors(3));
       },
       1s, SyncState::Problems, 2, 0, 3, true, StopReason::Other},
      {"an empty or mistyped error text is no error",
       [](auto& e) {
         e.answer(kStatus, {{"state", "idle"}, {"error", ""}});
         e.answer(kErrors, {{"errors", nullptr}, {"error", 7}});
       },
       1s, SyncState::UpToDate},
      {"paused wins over a stopped folder",
       [](auto& e) {
         e.folder()["paused"] = true;
         e.answer(kStatus, {{"state", "error"}});
       },
       1s, SyncState::Paused},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEngine engine;
    c.engine(engine);
    test::InstantClock clock;
    const auto started = clock.now;
    clock.advance(c.since_start);
    const auto overview =
        test::run_task(compute_overview(engine.access(), started, clock.clock(), "report.pdf"));

    SyncOverview expected;
    expected.state = c.state;
    expected.to_download = c.to_download;
    expected.to_upload = c.to_upload;
    expected.problems = c.problems;
    if (c.has_folder) {
      expected.current_file = "report.pdf";
      expected.folder_path = "/srv/companies";
      expected.folder_id = "companies";
    }
    expected.checked_at = epoch_millis(clock.wall);
    expected.stopped = c.stopped;
    EXPECT_EQ(to_json(overview).dump(), to_json(expected).dump());
  }
}

// The engine's own words (syncthing 1.19) for a folder it stopped, and what the user is told to look at.
TEST(ComputeOverview, TheEnginesWordsGiveTheStopReason) {
  const std::pair<const char*, StopReason> cases[] = {
      {"loading ignores: invalid pattern \"[abc\" in ignore file: parse error: unexpected end of input",
       StopReason::Ignores},
      {"loading ignores: open /c/.stignore: permission denied", StopReason::Ignores},
      {"folder marker missing (this indicates potential data loss, search docs/forum to get information "
       "about how to proceed)",
       StopReason::MarkerMissing},
      {"folder path missing", StopReason::FolderMissing},
      {"folder path not a directory", StopReason::FolderMissing},
      {"insufficient space on disk for database (/h/index-v0.14.0.db): current 0.91 % < required 1 %",
       StopReason::DiskFull},
      {"insufficient space in folder \"/c\": 0.5 % < 1 %", StopReason::DiskFull},
      {"insufficient space in basic /srv/ignored-stuff: 0.50 % < 1 %", StopReason::DiskFull},
      {"loading ignores: write /c/.stignore: no space left on device", StopReason::DiskFull},
      {"database is closed", StopReason::Other},
  };
  for (const auto& [text, reason] : cases) {
    EXPECT_EQ(stop_reason_of(text), reason) << text;
    EXPECT_EQ(folder_stopped(json{{"state", "error"}, {"error", text}}), reason) << text;
  }
  EXPECT_EQ(folder_stopped(json{{"state", "error"}}), StopReason::Other);
  EXPECT_EQ(folder_stopped(json{{"state", "idle"}, {"error", ""}}), std::nullopt);
}

// Two people changed one file at once: the engine keeps the other version as a conflict copy and reports no
// error, yet the folder is not all in order until the user settles it.
TEST(ComputeOverview, TheEnginesConflictCopiesAreProblems) {
  test::TempDir dir;
  const auto& root = dir.path();
  test::write_file(root / "Acme" / "a.sync-conflict-20260310-101010-ABCDEFG.pdf");
  test::write_file(root / "Acme" / "Sub" / "b.sync-conflict-20260310-101011-ABCDEFG.txt");
  test::write_file(root / "Acme" / "a.pdf");
  // A name that only looks alike, and the engine's own folders: none of them the user's to settle.
  test::write_file(root / "Acme" / "c.SYNC-CONFLICT-20260310-101010-ABCDEFG.pdf");
  test::write_file(root / ".stversions" / "Acme" /
                   "a.sync-conflict-20260301-101010-ABCDEFG~20260302-101010.pdf");
  std::filesystem::create_directories(root / ".stfolder");
  EXPECT_EQ(count_conflict_copies(root), 2u);
  EXPECT_EQ(count_conflict_copies(root / "missing"), 0u);

  test::FakeEngine engine;
  engine.folder()["path"] = root.string();
  test::InstantClock clock;
  ConflictCopiesMemo memo;
  const auto overview = [&] {
    return test::run_task(
        compute_overview(engine.access(), clock.now, clock.clock(), std::nullopt, nullptr, &memo));
  };
  engine.answer(kStatus, {{"needTotalItems", 0}, {"sequence", 7}});
  EXPECT_EQ(overview().state, SyncState::Problems);
  EXPECT_EQ(overview().problems, 2u);
  engine.answer(kErrors, errors(1));
  EXPECT_EQ(overview().problems, 3u) << "item errors and conflict copies together";
  engine.answer(kErrors, errors(0));

  // Settled: counted again once the engine's index of the folder has changed, not on every refresh.
  std::filesystem::remove(root / "Acme" / "a.sync-conflict-20260310-101010-ABCDEFG.pdf");
  std::filesystem::remove(root / "Acme" / "Sub" / "b.sync-conflict-20260310-101011-ABCDEFG.txt");
  EXPECT_EQ(overview().problems, 2u);
  // While files still arrive the last count stands: a long sync costs no walk of the folder per refresh.
  engine.answer(kStatus, {{"needTotalItems", 3}, {"sequence", 8}, {"state", "syncing"}});
  EXPECT_EQ(overview().problems, 2u);
  engine.answer(kStatus, {{"needTotalItems", 0}, {"sequence", 8}});
  const auto settled = overview();
  EXPECT_EQ(settled.state, SyncState::UpToDate);
  EXPECT_EQ(settled.problems, 0u);
}

TEST(ComputeOverview, ReadsOnlyWhatTheStateNeeds) {
  {
    SCOPED_TRACE("full read: six GETs in order");
    test::FakeEngine engine;
    test::InstantClock clock;
    test::run_task(compute_overview(engine.access(), clock.now, clock.clock(), std::nullopt));
    EXPECT_EQ(engine.requests(),
              (std::vector<std::string>{"GET /rest/config/folders", "GET /rest/system/status",
                                        std::string("GET ") + kStatus, std::string("GET ") + kConnections,
                                        std::string("GET ") + kCompletion, std::string("GET ") + kErrors}));
  }
  {
    SCOPED_TRACE("no folder: no system status");
    test::FakeEngine engine;
    engine.answer("/rest/config/folders", json::array());
    test::InstantClock clock;
    test::run_task(compute_overview(engine.access(), clock.now, clock.clock(), std::nullopt));
    EXPECT_EQ(engine.requests(), std::vector<std::string>{"GET /rest/config/folders"});
  }
  {
    SCOPED_TRACE("no peer: no connections, no completion");
    test::FakeEngine engine;
    engine.folder()["devices"] = {{{"deviceID", "ME"}}};
    test::InstantClock clock;
    test::run_task(compute_overview(engine.access(), clock.now, clock.clock(), std::nullopt));
    EXPECT_FALSE(engine.requested(kConnections));
    EXPECT_FALSE(engine.requested(kCompletion));
    EXPECT_TRUE(engine.requested(kErrors));
  }
}

TEST(ComputeOverview, IdentifiersArePercentEncodedInQueries) {
  test::FakeEngine engine;
  engine.folder()["id"] = "a b&c=d";
  engine.folder()["devices"] = {{{"deviceID", "ME"}}, {{"deviceID", "P#1"}}};
  engine.answer("/rest/db/status?folder=a%20b%26c%3Dd", {{"needTotalItems", 0}});
  engine.answer(kConnections, {{"connections", {{"P#1", {{"connected", true}}}}}});
  test::InstantClock clock;
  const auto overview =
      test::run_task(compute_overview(engine.access(), clock.now, clock.clock(), std::nullopt));
  EXPECT_TRUE(engine.requested("/rest/db/status?folder=a%20b%26c%3Dd"));
  EXPECT_TRUE(engine.requested("/rest/db/completion?folder=a%20b%26c%3Dd&device=P%231"));
  EXPECT_TRUE(engine.requested("/rest/folder/errors?folder=a%20b%26c%3Dd"));
  // The overview keeps the identifier as the engine has it.
  EXPECT_EQ(overview.state, SyncState::UpToDate);
  EXPECT_EQ(overview.folder_id, "a b&c=d");
}

TEST(ComputeOverview, CheckedAtIsZeroBeforeTheEpoch) {
  test::FakeEngine engine;
  test::InstantClock clock;
  clock.wall = std::chrono::system_clock::time_point{} - 5s;
  EXPECT_EQ(
      test::run_task(compute_overview(engine.access(), clock.now, clock.clock(), std::nullopt)).checked_at,
      0u);
}

}  // namespace
}  // namespace durnavel::monitor
