#include "browse/sync_index.hpp"

#include <gtest/gtest.h>

#include "support/engine_stand_in.hpp"
#include "support/run_task.hpp"

namespace durnavel::browse {
namespace {

using nlohmann::json;
using Kind = FileSyncState::Kind;

const std::string kNeed = "/rest/db/need?folder=companies&page=1&perpage=2000";
const std::string kRemote = "/rest/db/remoteneed?folder=companies&device=PEER-ID&page=1&perpage=2000";
const std::string kErrors = "/rest/folder/errors?folder=companies";

json file_item(const std::string& name) { return {{"name", name}, {"type", "FILE_INFO_TYPE_FILE"}}; }
json items(std::size_t count, const std::string& prefix) {
  json list = json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back(file_item(prefix + std::to_string(i)));
  return list;
}

SyncIndex build(test::EngineStandIn& engine, std::optional<std::string> peer = "PEER-ID",
                const std::string& folder = "companies") {
  return test::run_task(build_sync_index(engine.get_text(), folder, peer));
}

// One reader per kept connection still open, so that no read has to open a new one, and never fewer
// than one or more than there are reads.
TEST(SyncIndexReaders, OnePerOpenConnectionFromOneToThree) {
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {100, 3}};
  for (const auto& [kept, readers] : cases) EXPECT_EQ(sync_index_readers(kept), readers) << kept;
}

// Listings side by side share the open connections: the readers another listing holds are counted out.
TEST(SyncIndexReaders, LeaveTheConnectionsOtherListingsHold) {
  struct Case {
    std::size_t kept, claimed, readers;
  };
  const Case cases[] = {{4, 3, 1}, {4, 2, 2}, {4, 0, 3}, {3, 3, 1}, {2, 5, 1}, {6, 3, 3}};
  for (const auto& [kept, claimed, readers] : cases) {
    EXPECT_EQ(sync_index_readers(kept, claimed), readers) << kept << " kept, " << claimed << " claimed";
  }
}

TEST(SyncIndex, ReadsTheThreeListsByKey) {
  test::EngineStandIn engine;
  engine.reply(kNeed,
               {{"progress",
                 {file_item("Client/a.pdf"), {{"name", "Client/New"}, {"type", "FILE_INFO_TYPE_DIRECTORY"}}}},
                {"queued", {file_item("Client\\b.pdf"), {{"type", "file"}}, {{"name", 7}}}},
                {"rest",
                 {{{"name", "/Client/Cafe\u0301.pdf"}, {"type", 1}},
                  {{"name", "Client/Old"}, {"type", "Directory"}}}}});
  engine.reply(
      kRemote,
      {{"files",
        {file_item("Client/up.pdf"), {{"name", "Client/UpDir"}, {"type", "FILE_INFO_TYPE_DIRECTORY"}}}}});
  engine.reply(kErrors, {{"errors",
                          {{{"path", "A\\x.txt"}, {"error", "open: Access is denied."}},
                           {{"path", "A/x.txt"}, {"error", "file name too long"}},
                           {{"path", "A/y.txt"}},
                           {{"path", 5}, {"error", "permission denied"}},
                           "not an object"}}});
  const SyncIndex index = build(engine);

  EXPECT_EQ(index.downloading, (std::unordered_set<std::string>{"/Client/a.pdf", "/Client/New"}));
  EXPECT_EQ(index.queued,
            (std::unordered_set<std::string>{"/Client/b.pdf", "/Client/Caf\u00e9.pdf", "/Client/Old"}));
  // A text type naming a directory in any case counts; a numeric type never does.
  EXPECT_EQ(index.dirs, (std::unordered_set<std::string>{"/Client/New", "/Client/Old"}));
  EXPECT_EQ(index.upload, (std::unordered_set<std::string>{"/Client/up.pdf", "/Client/UpDir"}));
  // The last error of a path wins; backslashes are separators; a missing error text is "other".
  EXPECT_EQ(index.errors, (std::unordered_map<std::string, ErrorReason>{{"/A/x.txt", ErrorReason::TooLong},
                                                                        {"/A/y.txt", ErrorReason::Other}}));
  EXPECT_FALSE(index.incomplete);
  EXPECT_EQ(engine.requests(), (std::vector<std::string>{kNeed, kRemote, kErrors}));
}

TEST(SyncIndex, IncompleteWhenAListComesBackFullOrTheNeedListFails) {
  const struct {
    const char* what;
    std::optional<json> need;    // none: the read fails
    std::optional<json> remote;  // none: the read fails
    bool incomplete;
  } cases[] = {
      {"1999 usable need items",
       json{{"progress", items(999, "p")}, {"queued", items(500, "q")}, {"rest", items(500, "r")}},
       json::object(), false},
      {"2000 usable need items",
       json{{"progress", items(1000, "p")}, {"queued", items(500, "q")}, {"rest", items(500, "r")}},
       json::object(), true},
      {"unusable items do not count",
       json{{"rest",
             [] {
               auto l = items(1999, "r");
               l.push_back({{"name", 1}});
               return l;
             }()}},
       json::object(), false},
      {"2000 remote items", json::object(), json{{"files", items(2000, "f")}}, true},
      {"1999 remote items", json::object(), json{{"files", items(1999, "f")}}, false},
      {"need list fails", std::nullopt, json{{"files", items(3, "f")}}, true},
      {"remote need fails", json::object(), std::nullopt, false},
      {"unexpected shapes", json::array(), json("text"), false},
  };
  for (const auto& c : cases) {
    test::EngineStandIn engine;
    if (c.need) engine.reply(kNeed, *c.need);
    if (c.remote) engine.reply(kRemote, *c.remote);
    const SyncIndex index = build(engine);
    EXPECT_EQ(index.incomplete, c.incomplete) << c.what;
    if (!c.need) {
      EXPECT_TRUE(index.downloading.empty() && index.queued.empty() && index.dirs.empty()) << c.what;
    }
    if (!c.remote) {
      EXPECT_TRUE(index.upload.empty()) << c.what;
    }
  }
}

// Replies that arrive but are not JSON count as failed reads, each on its own.
TEST(SyncIndex, RepliesThatAreNotJsonCountAsFailedReads) {
  const std::string need = R"({"rest":[{"name":"a.pdf"}]})";
  const std::string remote = R"({"files":[{"name":"b.pdf"}]})";
  const std::string errors = R"({"errors":[{"path":"c.pdf","error":"permission denied"}]})";
  const std::string broken = R"({"rest":[{"name":"a.pdf"})";

  const SyncIndex bad_need = sync_index_from({broken, remote, errors});
  EXPECT_TRUE(bad_need.incomplete);
  EXPECT_TRUE(bad_need.queued.empty());
  EXPECT_EQ(bad_need.upload, (std::unordered_set<std::string>{"/b.pdf"}));
  EXPECT_EQ(bad_need.errors.size(), 1u);

  const SyncIndex bad_others = sync_index_from({need, "<html>", "{\"errors\":["});
  EXPECT_FALSE(bad_others.incomplete);
  EXPECT_EQ(bad_others.queued, (std::unordered_set<std::string>{"/a.pdf"}));
  EXPECT_TRUE(bad_others.upload.empty());
  EXPECT_TRUE(bad_others.errors.empty());
}

TEST(SyncIndex, NoPeerMeansNoRemoteNeedRead) {
  test::EngineStandIn engine;
  engine.reply(kNeed, json::object());
  const SyncIndex index = build(engine, std::nullopt);
  EXPECT_EQ(engine.requests(), (std::vector<std::string>{kNeed, kErrors}));
  EXPECT_TRUE(index.upload.empty());
  EXPECT_TRUE(index.errors.empty());
}

TEST(SyncIndex, IdentifiersCannotChangeTheQuery) {
  test::EngineStandIn engine;
  build(engine, "PEER&x=1", "a b&page=9");
  EXPECT_EQ(engine.requests(),
            (std::vector<std::string>{
                "/rest/db/need?folder=a%20b%26page%3D9&page=1&perpage=2000",
                "/rest/db/remoteneed?folder=a%20b%26page%3D9&device=PEER%26x%3D1&page=1&perpage=2000",
                "/rest/folder/errors?folder=a%20b%26page%3D9"}));
}

TEST(ClassifyError, FirstMatchingClassInTableOrder) {
  const struct {
    const char* text;
    ErrorReason reason;
  } cases[] = {
      {"open /x: file name too long", ErrorReason::TooLong},
      {"path is TOO LONG", ErrorReason::TooLong},
      {"invalid filename, and too long", ErrorReason::TooLong},  // class 1 is tested first
      {"filename contains invalid characters", ErrorReason::InvalidName},
      {"name not allowed on Windows", ErrorReason::InvalidName},
      {"reserved name", ErrorReason::InvalidName},
      {"item is not in UTF8 encoding", ErrorReason::InvalidName},  // a name on disk that is not UTF-8
      {"open: permission denied", ErrorReason::Permission},
      {"OPEN: ACCESS IS DENIED.", ErrorReason::Permission},
      {"chmod: operation not permitted", ErrorReason::Permission},
      {"the file is being used by another process", ErrorReason::InUse},
      {"file is locked", ErrorReason::InUse},
      {"write: no space left on device", ErrorReason::DiskFull},
      {"there is not enough space on the disk", ErrorReason::DiskFull},
      {"Disk full", ErrorReason::DiskFull},
      {"insufficient space in folder companies (/srv): 1.2 GiB < 2 GiB", ErrorReason::DiskFull},
      {"PERMISSION DENIED \u00c0", ErrorReason::Permission},  // non-ASCII text is lower-cased too
      {"peers who had this file went away", ErrorReason::Other},
      {"", ErrorReason::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_error(c.text), c.reason) << c.text;
}

SyncIndex sample_index(bool incomplete) {
  SyncIndex index;
  index.errors = {{"/E/x.txt", ErrorReason::Permission},
                  {"/A/b/c.txt", ErrorReason::InUse},
                  {"/Both.pdf", ErrorReason::TooLong}};
  index.downloading = {"/Both.pdf", "/D/now.pdf", "/A/c/d.pdf", "/OwnOnly"};
  index.queued = {"/Q/later.pdf", "/QU.pdf", "/Deep/b/c.txt"};
  index.upload = {"/QU.pdf", "/U/up.pdf", "/Up.pdf"};
  index.incomplete = incomplete;
  return index;
}

TEST(FileAndDirState, LookupsInOrder) {
  const FileSyncState waiting{Kind::WaitingUpload};
  const SyncIndex index = sample_index(false);
  const struct {
    const char* key;
    std::optional<FileSyncState> state;
  } files[] = {
      {"/Both.pdf", FileSyncState::error(ErrorReason::TooLong)},  // an error beats a download
      {"/D/now.pdf", FileSyncState{Kind::Downloading}},
      {"/QU.pdf", FileSyncState{Kind::Queued}},  // queued beats upload
      {"/Up.pdf", waiting},                      // the caller's upload state, copied
      {"/up.pdf", std::nullopt},                 // keys are case-sensitive
      {"/Nothing.pdf", std::nullopt},
  };
  for (const auto& c : files) EXPECT_EQ(file_state(index, c.key, waiting), c.state) << c.key;

  const struct {
    const char* path;
    bool incomplete;
    FileSyncState state;
  } dirs[] = {
      {"/A", false, FileSyncState::error(ErrorReason::InUse)},  // an error below beats a download below
      {"/A/", false, FileSyncState::error(ErrorReason::InUse)},
      {"/D", false, {Kind::Downloading}},
      {"/Deep", false, {Kind::Queued}},
      {"/U", false, waiting},
      {"/OwnOnly", false, {Kind::Synced}},  // its own key does not count
      {"/OwnOnly", true, {Kind::Unknown}},
      {"/Q/later.pdf", false, {Kind::Synced}},
      {"/De", false, {Kind::Synced}},  // /Deep/… is a sibling, not below
      {"/Empty", true, {Kind::Unknown}},
  };
  for (const auto& c : dirs) {
    EXPECT_EQ(dir_state(sample_index(c.incomplete), c.path, waiting), c.state) << c.path << c.incomplete;
  }
}

TEST(FileSyncStateJson, KindFirstAndReasonOnlyForErrors) {
  EXPECT_EQ(nlohmann::ordered_json(FileSyncState{Kind::WaitingUpload}).dump(), R"({"kind":"waitingUpload"})");
  EXPECT_EQ(nlohmann::ordered_json(FileSyncState::error(ErrorReason::DiskFull)).dump(),
            R"({"kind":"error","reason":"diskFull"})");
  EXPECT_EQ(upload_state_for_overview("paused"), FileSyncState{Kind::WaitingUpload});
  EXPECT_EQ(upload_state_for_overview("offline"), FileSyncState{Kind::WaitingUpload});
  EXPECT_EQ(upload_state_for_overview("syncing"), FileSyncState{Kind::Uploading});
  EXPECT_EQ(upload_state_for_overview(std::nullopt), FileSyncState{Kind::Uploading});
}

}  // namespace
}  // namespace durnavel::browse
