#include "browse/folder_listing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/failure.hpp"
#include "browse/synced_path.hpp"
#include "support/engine_stand_in.hpp"
#include "support/failure_text.hpp"
#include "support/files.hpp"
#include "support/name_order_table.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::browse {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::write_file;
using Kind = FileSyncState::Kind;

const std::string kNeed = "/rest/db/need?folder=companies&page=1&perpage=2000";
const std::string kRemote = "/rest/db/remoteneed?folder=companies&device=PEER&page=1&perpage=2000";
const std::string kErrors = "/rest/folder/errors?folder=companies";

json named(const std::string& name, const char* type = "FILE_INFO_TYPE_FILE") {
  return {{"name", name}, {"type", type}};
}

struct Fixture {
  test::TempDir dir;
  fs::path root = dir.path() / "Sync";
  test::EngineStandIn engine;
  syncthing::FolderRef folder{"companies", root.string(), "PEER"};
  Fixture() { fs::create_directories(root); }

  std::vector<FolderEntry> list(const std::string& path, FileSyncState upload = {Kind::Uploading}) {
    return test::run_task(list_folder(engine.get(), engine.get_text(), folder, path, upload));
  }
  std::string failure_of(const std::string& path) {
    return test::failure_of([&] { list(path); });
  }
};

std::vector<std::string> names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.name);
  return out;
}

const FolderEntry& entry_named(const std::vector<FolderEntry>& entries, const std::string& name) {
  for (const auto& entry : entries) {
    if (entry.name == name) return entry;
  }
  throw std::runtime_error("no entry " + name);
}

TEST(ListFolder, OrderAndFilters) {
  Fixture f;
  fs::create_directories(f.root / "Zeta");
  fs::create_directories(f.root / "alpha");
  fs::create_directories(f.root / ".stfolder");
  for (const char* name : {"Beta.pdf", "apple.pdf", "Thumbs.db", "desktop.ini", "THUMBS.DB", "Desktop.ini",
                           "\u00e0rea.pdf", "zeta.pdf", ".hidden"}) {
    write_file(f.root / name);
  }
  f.engine.reply(kNeed, {{"queued", {named("Nou", "FILE_INFO_TYPE_DIRECTORY"), named(".tmp")}}});
  EXPECT_EQ(names(f.list("")),
            (std::vector<std::string>{"alpha", "Nou", "Zeta", "apple.pdf", "\u00e0rea.pdf", "Beta.pdf",
                                      "Desktop.ini", "THUMBS.DB", "zeta.pdf"}));
  EXPECT_TRUE(entry_named(f.list("/"), "Nou").is_dir);
}

TEST(ListFolder, PathFormsOfOneDirectory) {
  Fixture f;
  write_file(f.root / "Client" / "a.pdf");
  for (const char* form : {"/Client", "Client/", "\\Client", "\\Client\\", "//Client//"}) {
    const auto entries = f.list(form);
    ASSERT_EQ(entries.size(), 1u) << form;
    EXPECT_EQ(entries[0].path, "/Client/a.pdf") << form;
  }
  EXPECT_EQ(f.list("")[0].path, "/Client");
}

TEST(ListFolder, EntriesFromDisk) {
  Fixture f;
  write_file(f.root / "Client" / "Cafe\u0301.pdf", std::string(1234, 'x'));  // stored decomposed
  write_file(f.root / "Client" / "old.pdf");
  fs::create_directories(f.root / "Client" / "Sub");
  fs::create_directory_symlink(f.root / "Client" / "Sub", f.root / "Client" / "SubLink");
  const struct timespec recent[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (f.root / "Client" / "Cafe\u0301.pdf").c_str(), recent, 0), 0);
  const struct timespec before_epoch[2] = {{0, UTIME_OMIT}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (f.root / "Client" / "old.pdf").c_str(), before_epoch, 0), 0);
  f.engine.reply(kNeed, json::object());
  f.engine.reply(kRemote, {{"files", {named("Client/SubLink")}}});

  const auto entries = f.list("/Client");
  const auto& cafe = entry_named(entries, "Caf\u00e9.pdf");  // the name comes out composed
  EXPECT_EQ(cafe.path, "/Client/Caf\u00e9.pdf");
  EXPECT_EQ(cafe.size, 1234u);
  EXPECT_EQ(cafe.modified_ms, 1700000000123u);
  EXPECT_FALSE(cafe.is_dir);
  EXPECT_EQ(entry_named(entries, "old.pdf").modified_ms, 0u);
  EXPECT_TRUE(entry_named(entries, "Sub").is_dir);
  EXPECT_EQ(entry_named(entries, "Sub").size, 0u);
  // A link to a directory is listed as a file, with its state looked up as a file's.
  EXPECT_FALSE(entry_named(entries, "SubLink").is_dir);
  EXPECT_EQ(entry_named(entries, "SubLink").local, FileSyncState{Kind::Uploading});

  EXPECT_EQ(nlohmann::ordered_json(cafe).dump(),
            R"({"name":"Café.pdf","path":"/Client/Café.pdf","isDir":false,"size":1234,)"
            R"("modifiedMs":1700000000123,"incoming":false,"local":{"kind":"synced"}})");
}

TEST(ListFolder, StatesOfItemsOnDisk) {
  Fixture f;
  for (const char* name : {"a.sync-conflict-20240101-000000-ABCDEFG.pdf", "err+down.pdf", "queued+up.pdf",
                           "up.pdf", "down.pdf", "plain.pdf"}) {
    write_file(f.root / "C" / name);
  }
  for (const char* name : {"ErrDir", "OwnDown", "Busy", "Dir.sync-conflict-1"})
    fs::create_directories(f.root / "C" / name);
  f.engine.reply(
      kNeed, {{"progress",
               {named("C/a.sync-conflict-20240101-000000-ABCDEFG.pdf"), named("C/err+down.pdf"),
                named("C/down.pdf"), named("C/OwnDown", "FILE_INFO_TYPE_DIRECTORY"), named("C/Busy/x.pdf")}},
              {"queued", {named("C/queued+up.pdf"), named("C/Dir.sync-conflict-1/x")}}});
  f.engine.reply(kRemote, {{"files", {named("C/queued+up.pdf"), named("C/up.pdf")}}});
  f.engine.reply(kErrors, {{"errors",
                            {{{"path", "C/err+down.pdf"}, {"error", "permission denied"}},
                             {{"path", "C/ErrDir"}, {"error", "no space left on device"}}}}});
  const auto entries = f.list("C", {Kind::WaitingUpload});
  const struct {
    const char* name;
    FileSyncState state;
  } expected[] = {
      {"a.sync-conflict-20240101-000000-ABCDEFG.pdf", {Kind::Conflict}},
      {"Dir.sync-conflict-1", {Kind::Conflict}},
      {"err+down.pdf", FileSyncState::error(ErrorReason::Permission)},
      {"queued+up.pdf", {Kind::Queued}},
      {"up.pdf", {Kind::WaitingUpload}},
      {"down.pdf", {Kind::Downloading}},
      {"plain.pdf", {Kind::Synced}},
      {"ErrDir", FileSyncState::error(ErrorReason::DiskFull)},
      {"OwnDown", {Kind::Synced}},  // only its own key: nothing below it
      {"Busy", {Kind::Downloading}},
  };
  for (const auto& c : expected) EXPECT_EQ(entry_named(entries, c.name).local, c.state) << c.name;
  EXPECT_TRUE(entry_named(entries, "Dir.sync-conflict-1").is_dir);
}

TEST(ListFolder, IncomingItems) {
  Fixture f;
  write_file(f.root / "Client" / "here.pdf");
  f.engine.reply(
      kNeed, {{"progress", {named("Client/Sub/x.pdf"), named("Client/both.pdf"), named("Client/here.pdf")}},
              {"queued",
               {named("Client/new.pdf"), named("Client/.tmp.pdf"), named("Client/both.pdf"),
                named("Client/Thumbs.db")}},
              {"rest", {named("Client/NewDir", "FILE_INFO_TYPE_DIRECTORY"), named("Other/x.pdf")}}});
  const auto entries = f.list("/Client");
  EXPECT_EQ(names(entries), (std::vector<std::string>{"NewDir", "both.pdf", "here.pdf", "new.pdf"}));
  const auto& incoming = entry_named(entries, "new.pdf");
  EXPECT_TRUE(incoming.incoming);
  EXPECT_EQ(incoming.path, "/Client/new.pdf");
  EXPECT_EQ(incoming.size, 0u);
  EXPECT_EQ(incoming.modified_ms, 0u);
  EXPECT_EQ(incoming.local, FileSyncState{Kind::Queued});
  EXPECT_EQ(entry_named(entries, "both.pdf").local, FileSyncState{Kind::Downloading});  // listed once
  EXPECT_TRUE(entry_named(entries, "NewDir").is_dir);
  EXPECT_TRUE(entry_named(entries, "NewDir").incoming);
  EXPECT_FALSE(entry_named(entries, "here.pdf").incoming);  // on disk: never doubled
  EXPECT_EQ(entry_named(entries, "here.pdf").local, FileSyncState{Kind::Downloading});

  // The root's own incoming items have keys without a parent directory.
  f.engine.reply(kNeed, {{"queued", {named("NewClient", "FILE_INFO_TYPE_DIRECTORY")}}});
  EXPECT_EQ(names(f.list("")), (std::vector<std::string>{"Client", "NewClient"}));
}

// An item the engine failed to write stays in its need list, queued for the next try: it is listed as the
// problem it is, with the engine's reason, wherever the need list has it.
TEST(ListFolder, IncomingItemsWithAnEngineErrorAreProblems) {
  Fixture f;
  f.engine.reply(kNeed, {{"progress", {named("Client/busy.pdf")}},
                         {"queued", {named("Client/full.pdf"), named("Client/fine.pdf")}},
                         {"rest", {named("Client/Denied", "FILE_INFO_TYPE_DIRECTORY")}}});
  f.engine.reply(kErrors,
                 {{"errors",
                   {{{"path", "Client/full.pdf"}, {"error", "insufficient space in basic /c: 0 % < 1 %"}},
                    {{"path", "Client/busy.pdf"}, {"error", "open /c/Client/busy.pdf: the file is locked"}},
                    {{"path", "Client/Denied"}, {"error", "mkdir /c/Client/Denied: permission denied"}}}}});
  fs::create_directories(f.root / "Client");
  const auto entries = f.list("/Client");
  struct Row {
    const char* name;
    FileSyncState state;
  };
  for (const Row& row : {Row{"full.pdf", FileSyncState::error(ErrorReason::DiskFull)},
                         Row{"busy.pdf", FileSyncState::error(ErrorReason::InUse)},
                         Row{"Denied", FileSyncState::error(ErrorReason::Permission)},
                         Row{"fine.pdf", FileSyncState{Kind::Queued}}}) {
    const auto& entry = entry_named(entries, row.name);
    EXPECT_TRUE(entry.incoming) << row.name;
    EXPECT_EQ(entry.local, row.state) << row.name;
  }
}

// The first screen is the whole listing's beginning, looked at and with its states, whatever the order the
// directory gives; with an incomplete index nothing goes ahead.
TEST(ListFolder, FirstScreenAhead) {
  Fixture f;
  for (int i = 0; i < 40; ++i) write_file(f.root / "Big" / ("doc " + std::to_string(39 - i) + ".pdf"), "xy");
  fs::create_directories(f.root / "Big" / "zz dir");
  write_file(f.root / "Big" / "A.pdf", std::string(7, 'x'));
  f.engine.reply(kNeed, {{"queued", {named("Big/b new.pdf")}}});
  f.engine.reply(kRemote, {{"files", {named("Big/A.pdf")}}});
  for (const std::size_t rows : {std::size_t{0}, std::size_t{4}, std::size_t{100}}) {
    std::vector<FolderEntry> first;
    int shown = 0;
    const auto whole =
        test::run_task(list_folder(f.engine.get(), f.engine.get_text(), f.folder, "Big", {Kind::Uploading},
                                   kSyncIndexReads, nullptr, {rows, [&](std::span<const FolderEntry> screen) {
                                                                ++shown;
                                                                first.assign(screen.begin(), screen.end());
                                                              }}));
    EXPECT_EQ(shown, 1) << rows;
    EXPECT_EQ(names(whole), names(f.list("Big"))) << rows;
    ASSERT_EQ(first.size(), std::min(rows, whole.size())) << rows;
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(nlohmann::ordered_json(first[i]), nlohmann::ordered_json(whole[i])) << rows << " " << i;
    }
  }
  EXPECT_EQ(names(f.list("Big")).front(), "zz dir");
  const auto whole = f.list("Big");
  EXPECT_EQ(entry_named(whole, "A.pdf").size, 7u);
  EXPECT_EQ(entry_named(whole, "A.pdf").local, FileSyncState{Kind::Uploading});
  EXPECT_TRUE(entry_named(whole, "b new.pdf").incoming);

  // The need list cannot be read: the index is incomplete.
  Fixture unread;
  for (int i = 0; i < 41; ++i) write_file(unread.root / "Big" / ("doc " + std::to_string(i) + ".pdf"));
  fs::create_directories(unread.root / "Big" / "zz dir");
  int shown = 0;
  const auto incomplete = test::run_task(
      list_folder(unread.engine.get(), unread.engine.get_text(), unread.folder, "Big", {Kind::Uploading},
                  kSyncIndexReads, nullptr, {4, [&](std::span<const FolderEntry>) { ++shown; }}));
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(incomplete.size(), 42u);
}

// An item that changes kind between the read of the names and its look: the rows sent ahead stay the
// listing's beginning as sent (the rest follows them, never sorted in among them: a row would show twice
// and another not at all).
TEST(ListFolder, FirstScreenStaysTheBeginningWhenAnItemChangesKind) {
  Fixture f;
  fs::create_directories(f.root / "Big" / "zz dir");
  for (const char* name : {"b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}) write_file(f.root / "Big" / name);
  f.engine.reply(kNeed, json::object());
  // The file b.pdf becomes a directory once the names are read, before the looks.
  bool swapped = false;
  const syncthing::EngineGetText inner = f.engine.get_text();
  const syncthing::EngineGetText swapping = [&](const std::string& path) -> Task<std::string> {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    if (!std::exchange(swapped, true)) {
      fs::remove(f.root / "Big" / "b.pdf");
      fs::create_directories(f.root / "Big" / "b.pdf");
    }
    co_return co_await inner(path);
  };
  std::vector<FolderEntry> first;
  const auto whole = test::run_task(list_folder(
      f.engine.get(), swapping, f.folder, "Big", {Kind::Uploading}, kSyncIndexReads, nullptr,
      {3, [&](std::span<const FolderEntry> screen) { first.assign(screen.begin(), screen.end()); }}));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(names(first), (std::vector<std::string>{"zz dir", "b.pdf", "c.pdf"}));
  EXPECT_TRUE(first[1].is_dir);
  EXPECT_EQ(names(whole), (std::vector<std::string>{"zz dir", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}));
}

// The shared table's names, half on disk and half on their way in, listed in the table's order (less the
// hidden ones): with or without a first screen ahead, and with an incomplete index (sorted at once).
TEST(ListFolder, TheSharedNameOrder) {
  const std::vector<std::string> order = test::shared_name_order();
  std::vector<std::string> expected;
  std::copy_if(order.begin(), order.end(), std::back_inserter(expected),
               [](const std::string& name) { return name.front() != '.'; });
  Fixture f;
  json queued = json::array();
  // From the table's end, so that the directory is not read in the table's order.
  for (std::size_t i = order.size(); i-- > 0;) {
    if (i % 2 == 0) {
      write_file(f.root / "C" / order[i]);
    } else {
      queued.push_back(named("C/" + order[i]));
    }
  }
  f.engine.reply(kNeed, {{"queued", queued}});
  EXPECT_EQ(names(f.list("C")), expected);
  for (const std::size_t screen : {std::size_t{1}, std::size_t{20}}) {
    std::vector<FolderEntry> first;
    const auto whole = test::run_task(list_folder(
        f.engine.get(), f.engine.get_text(), f.folder, "C", {Kind::Uploading}, kSyncIndexReads, nullptr,
        {screen, [&](std::span<const FolderEntry> rows) { first.assign(rows.begin(), rows.end()); }}));
    EXPECT_EQ(names(whole), expected) << screen;
    EXPECT_EQ(names(first), std::vector<std::string>(expected.begin(), expected.begin() + screen)) << screen;
  }

  Fixture unread;  // no need list: the index is incomplete
  for (const auto& name : order) write_file(unread.root / "C" / name);
  EXPECT_EQ(names(unread.list("C")), expected);
}

// Numbers in names by their value, with or without a first screen ahead: "-2" before "-10".
TEST(ListFolder, NumbersInNamesSortByValue) {
  Fixture f;
  for (const char* dir : {"Obra-10", "Obra-2", "obra-1"}) fs::create_directories(f.root / "C" / dir);
  for (const char* name :
       {"Factura 10.pdf", "factura 9.pdf", "Factura 100.pdf", "Factura 09b.pdf", "Factura.pdf",
        "Factura 0.pdf", "2024-11 IVA.pdf", "2024-2 IVA.pdf", "Factura A.pdf"}) {
    write_file(f.root / "C" / name);
  }
  f.engine.reply(kNeed, json::object());
  const std::vector<std::string> expected{"obra-1",          "Obra-2",          "Obra-10",
                                          "2024-2 IVA.pdf",  "2024-11 IVA.pdf", "Factura 0.pdf",
                                          "factura 9.pdf",   "Factura 09b.pdf", "Factura 10.pdf",
                                          "Factura 100.pdf", "Factura A.pdf",   "Factura.pdf"};
  EXPECT_EQ(names(f.list("C")), expected);
  for (std::size_t screen : {1, 4, 7}) {
    std::vector<FolderEntry> first;
    const auto whole = test::run_task(list_folder(
        f.engine.get(), f.engine.get_text(), f.folder, "C", {Kind::Uploading}, kSyncIndexReads, nullptr,
        {screen, [&](std::span<const FolderEntry> rows) { first.assign(rows.begin(), rows.end()); }}));
    EXPECT_EQ(names(whole), expected) << screen;
    EXPECT_EQ(names(first), std::vector<std::string>(expected.begin(), expected.begin() + screen)) << screen;
  }
}

TEST(ListFolder, IncompleteIndexLooksUpAtMost300Files) {
  Fixture f;
  f.folder.peer = std::nullopt;
  for (int i = 0; i < 350; ++i) {
    const std::string name = "f" + std::to_string(i) + ".pdf";
    write_file(f.root / "Big" / name);
    f.engine.reply("/rest/db/file?folder=companies&file=Big/" + name, {{"local", json::object()}});
  }
  fs::create_directories(f.root / "Big" / "Dir");
  // The need list cannot be read, so the index is incomplete and every file is looked up, up to the limit.
  const auto entries = f.list("Big");
  std::size_t lookups = 0;
  for (const auto& request : f.engine.requests()) lookups += request.rfind("/rest/db/file?", 0) == 0;
  EXPECT_EQ(lookups, 300u);
  std::map<Kind, int> kinds;
  for (const auto& entry : entries) {
    if (!entry.is_dir) ++kinds[entry.local.kind];
  }
  EXPECT_EQ(kinds, (std::map<Kind, int>{{Kind::Synced, 300}, {Kind::Unknown, 50}}));
  EXPECT_EQ(entry_named(entries, "Dir").local,
            FileSyncState{Kind::Unknown});  // directories are never looked up
}

TEST(ListFolder, LookedUpFiles) {
  const json version = json::array({{{"id", "AAA"}, {"value", 3}}});
  const json other_version = json::array({{{"id", "AAA"}, {"value", 4}}});
  const json with_peer = json::array({{{"id", "PEER"}, {"fromTemporary", false}}});
  const struct {
    const char* what;
    json reply;
    std::optional<std::string> peer;
    FileSyncState upload;
    FileSyncState state;
  } cases[] = {
      {"equal, peer has it",
       {{"local", {{"version", version}}}, {"global", {{"version", version}}}, {"availability", with_peer}},
       "PEER",
       {Kind::Uploading},
       {Kind::Synced}},
      {"equal, peer lacks it",
       {{"local", {{"version", version}}},
        {"global", {{"version", version}}},
        {"availability", json::array({{{"id", "OTHER"}}})}},
       "PEER",
       {Kind::Uploading},
       {Kind::Uploading}},
      {"equal, peer lacks it, paused",
       {{"local", {{"version", version}}}, {"global", {{"version", version}}}},
       "PEER",
       {Kind::WaitingUpload},
       {Kind::WaitingUpload}},
      {"equal, no peer",
       {{"local", {{"version", version}}}, {"global", {{"version", version}}}},
       std::nullopt,
       {Kind::Uploading},
       {Kind::Synced}},
      {"different",
       {{"local", {{"version", version}}},
        {"global", {{"version", other_version}}},
        {"availability", with_peer}},
       "PEER",
       {Kind::Uploading},
       {Kind::Queued}},
      {"local version, no global",
       {{"local", {{"version", version}}}},
       std::nullopt,
       {Kind::Uploading},
       {Kind::Queued}},
      {"no versions at all", {{"local", json::object()}}, std::nullopt, {Kind::Uploading}, {Kind::Synced}},
      {"numbers equal by value",
       {{"local", {{"version", 1}}}, {"global", {{"version", 1.0}}}},
       std::nullopt,
       {Kind::Uploading},
       {Kind::Synced}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.folder.peer = c.peer;
    write_file(f.root / "Client A" / "Factura 01 \u00e9.pdf");
    f.engine.reply("/rest/db/file?folder=companies&file=Client%20A/Factura%2001%20%C3%A9.pdf", c.reply);
    const auto entries = f.list("/Client A", c.upload);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].local, c.state) << c.what;
  }
}

TEST(ListFolder, Failures) {
  Fixture f;
  write_file(f.root / "Client" / "a.pdf");
  fs::create_directory_symlink(f.dir.path(), f.root / "out");
  EXPECT_EQ(f.failure_of("/Client/../.."), text::invalid_path);
  EXPECT_EQ(f.failure_of("/out"), text::invalid_path);
  EXPECT_EQ(f.failure_of("/Missing"), text::item_gone);
  f.folder.path = (f.dir.path() / "nowhere").string();
  EXPECT_EQ(f.failure_of(""), text::folder_missing);
  EXPECT_TRUE(f.engine.requests().empty());  // nothing is asked before the path resolves
  f.folder.path = f.root.string();
  EXPECT_EQ(f.failure_of("/Client/a.pdf"), kUnreadableFolderText);
}

TEST(EncodePath, KeepsUnreservedBytesAndSlashes) {
  EXPECT_EQ(syncthing::encode_path("Client/Factura 01.pdf"), "Client/Factura%2001.pdf");
  EXPECT_EQ(syncthing::encode_path("\u00e9"), "%C3%A9");
  EXPECT_EQ(syncthing::encode_path("a-b.c_d~e/F9"), "a-b.c_d~e/F9");
  EXPECT_EQ(syncthing::encode_path("%&=?#+"), "%25%26%3D%3F%23%2B");
}

TEST(ListFolder, NameThatIsNotUtf8LeadsBackToItsFile) {
  Fixture f;
  write_file(f.root / "Client" / "caf\xE9.pdf", "latin1");
  const auto entries = f.list("/Client");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "caf\uEFE9.pdf");
  EXPECT_EQ(test::read_file(resolve_inside(f.root, entries[0].path)), "latin1");
  EXPECT_NO_THROW(nlohmann::ordered_json(entries).dump());
}

}  // namespace
}  // namespace durnavel::browse
