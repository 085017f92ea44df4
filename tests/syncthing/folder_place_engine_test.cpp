// The companies folder set up again or moved, against the real syncthing: in the same place the engine keeps
// its index, so files nobody touched keep their versions; moved with its content, it keeps the index too and
// runs again only if it ran; in another place it starts afresh, so the files of the old place are not
// recorded as deleted (which the office would have carried out everywhere). The engine's version counter
// counts whole seconds: an index rebuilt within the same second would give the same version, so every check
// of a kept version first waits past the second.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/failure.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/engine_config.hpp"
#include "syncthing/location_change.hpp"
#include "syncthing/move_journal.hpp"

namespace durnavel::syncthing {
namespace {

constexpr const char* kFolder = "empreses";

// The engine's own record of a.txt, or null once it has none; waits for the folder's scan to be over.
Json record_of_a(test::EngineHarness& harness, SyncthingManager& manager) {
  EXPECT_TRUE(test::eventually([&] {
    const Json status =
        harness.run(manager.request(Method::Get, std::string("/rest/db/status?folder=") + kFolder));
    return status.value("state", "") == "idle";
  }));
  try {
    return harness
        .run(manager.request(Method::Get, std::string("/rest/db/file?folder=") + kFolder + "&file=a.txt"))
        .at("local");
  } catch (const Failure& failure) {
    if (failure.kind() == FailureKind::NotFound) return nullptr;
    throw;
  }
}

TEST(FolderPlaceEngine, SetUpAgainInPlaceKeepsTheIndexElsewhereStartsAfresh) {
  test::EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const std::string me = harness.run(my_id(*manager));
  const auto first = harness.root() / "EMPRESES";
  std::filesystem::create_directories(first);
  std::ofstream(first / "a.txt") << "a\n";

  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", first.string(), me));
  Json before;
  ASSERT_TRUE(test::eventually([&] { return (before = record_of_a(harness, *manager)).is_object(); }));

  // Set up again in the same place, written with a trailing "/", then chosen again as its own new place:
  // the file keeps its version.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", first.string() + "/", me));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const Json again = record_of_a(harness, *manager);
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(again.at("version"), before.at("version"));
  EXPECT_EQ(
      harness.run(manager->request(Method::Get, std::string("/rest/config/folders/") + kFolder)).at("paused"),
      false);
  harness.run(change_folder_location(*manager, harness.runtime, kFolder, first.string() + "/."));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const Json chosen_again = record_of_a(harness, *manager);
  ASSERT_TRUE(chosen_again.is_object());
  EXPECT_EQ(chosen_again.at("version"), before.at("version"));

  // Set up in a new, empty place: the engine holds no record of the old place's file, deleted or not.
  const auto second = harness.root() / "Nova";
  std::filesystem::create_directories(second);
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", second.string(), me));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(record_of_a(harness, *manager), nullptr);
  EXPECT_TRUE(std::filesystem::exists(first / "a.txt"));
}

Json folder_config(test::EngineHarness& harness, SyncthingManager& manager) {
  return harness.run(manager.request(Method::Get, std::string("/rest/config/folders/") + kFolder));
}

// Moved while running or paused, with its content or (its old place emptied by hand) afresh: afterwards it
// runs exactly when it ran before. Moved with its content, the file keeps its version and nothing is called
// deleted; afresh, the new place's own ignore list stays in effect.
TEST(FolderPlaceEngine, AMovedFolderRunsAgainOnlyIfItRanAndKeepsItsVersionsAndThePlacesIgnoreList) {
  test::EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const std::string me = harness.run(my_id(*manager));
  auto place = harness.root() / "P0";
  std::filesystem::create_directories(place);
  std::ofstream(place / "a.txt") << "a\n";
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", place.string(), me));
  harness.run(set_ignores(*manager, kFolder, {"*.tmp"}));
  Json before;
  ASSERT_TRUE(test::eventually([&] { return (before = record_of_a(harness, *manager)).is_object(); }));

  struct Case {
    bool running;
    bool afresh;
    bool onto_copy = false;
  };
  int n = 0;
  for (const Case c : {Case{true, false}, Case{true, false, true}, Case{false, false}, Case{true, true},
                       Case{false, true}}) {
    const auto what = std::string(c.running ? "running" : "paused") + (c.afresh ? ", afresh" : ", moved") +
                      (c.onto_copy ? " onto a copy" : "");
    harness.run(set_folder_paused(*manager, kFolder, !c.running));
    const auto next = harness.root() / ("P" + std::to_string(++n));
    if (c.onto_copy) {
      // A copy with the same contents and times, the engine's marker included.
      ASSERT_EQ(std::system(("cp -a '" + place.string() + "' '" + next.string() + "'").c_str()), 0);
    }
    if (c.afresh) {
      // The clients' files taken away by hand and the marker lost: the old place keeps only its ignore
      // list, and the new place has one of its own.
      std::filesystem::create_directories(next);
      for (const auto& entry : std::filesystem::directory_iterator(place)) {
        const auto name = entry.path().filename();
        if (name != ".stignore" && name != ".stfolder") std::filesystem::rename(entry.path(), next / name);
      }
      std::filesystem::remove_all(place / ".stfolder");
      std::ofstream(next / ".stignore") << "*.bak\n";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    harness.run(change_folder_location(*manager, harness.runtime, kFolder, next.string()));
    const Json config = folder_config(harness, *manager);
    EXPECT_EQ(config.at("path"), next.string()) << what;
    EXPECT_EQ(config.at("paused"), !c.running) << what;
    EXPECT_TRUE(std::filesystem::exists(next / "a.txt")) << what;
    EXPECT_FALSE(std::filesystem::exists(place / "a.txt")) << what;
    if (c.afresh) {
      EXPECT_EQ(harness.run(get_ignores(*manager, kFolder)), std::vector<std::string>{"*.bak"}) << what;
    }
    if (!c.afresh && c.running) {
      std::this_thread::sleep_for(std::chrono::seconds(2));  // its first scan at the new place
      const Json after = record_of_a(harness, *manager);
      ASSERT_TRUE(after.is_object()) << what;
      EXPECT_EQ(after.at("version"), before.at("version")) << what;
      EXPECT_EQ(harness.run(manager->request(Method::Get, std::string("/rest/db/status?folder=") + kFolder))
                    .at("localDeleted"),
                0)
          << what;
    }
    place = next;
  }
}

// Runs the carrying of the journal's move in a child process that is killed, as the program would be by a
// crash or a log-out, at the `kill_at`-th report of its progress.
void carry_killed_at(const std::filesystem::path& home, std::size_t kill_at) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::size_t heard = 0;
    move_folder_content(read_move_journal(home)->move.plan, [&](const MoveCount&) {
      if (++heard == kill_at) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed part-way";
}

// The program killed while it moved the folder (on one disk, onto another), or after it had pointed the
// engine at the new place but before it cleared the old one: the next start ends the move from its journal
// before the folder syncs again, tells where the files are, and the folder runs on with every file's
// version kept and nothing called deleted.
TEST(FolderPlaceEngine, AMoveTheProgramDidNotLiveToEndIsEndedAtTheNextStart) {
  test::EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const std::string me = harness.run(my_id(*manager));
  auto place = harness.root() / "P0";
  std::filesystem::create_directories(place / "Client B");
  std::ofstream(place / "a.txt") << "a\n";
  for (const char* client : {"Client B", "Client C", "Client D"}) {
    std::filesystem::create_directories(place / client);
    std::ofstream(place / client / "factura.pdf") << client;
  }
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", place.string(), me));
  Json before;
  ASSERT_TRUE(test::eventually([&] { return (before = record_of_a(harness, *manager)).is_object(); }));
  std::string shm_pattern = "/dev/shm/durnavel-place-XXXXXX";
  ASSERT_TRUE(::mkdtemp(shm_pattern.data()));
  const std::filesystem::path other_disk = shm_pattern;

  struct Case {
    const char* what;
    std::filesystem::path to;
    std::size_t kill_at;  // 0: carried whole and the engine pointed there
    bool files_at_new;
  };
  for (const Case& c : {Case{"killed on one disk", harness.root() / "Q1", 3, false},
                        Case{"killed while copying", other_disk / "Q2", 3, false},
                        Case{"killed after pointing the engine", other_disk / "Q3", 0, true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(c.to);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The program's own first steps: paused, planned, the journal written.
    harness.run(set_folder_paused(*manager, kFolder, true));
    MoveJournal journal;
    journal.folder_id = kFolder;
    journal.ran_before = true;
    journal.move.plan = plan_folder_move(place, c.to);
    write_move_journal(manager->home(), journal);
    if (c.kill_at > 0) {
      carry_killed_at(manager->home(), c.kill_at);
    } else {
      journal.move = move_folder_content(journal.move.plan);
      journal.carried = true;
      write_move_journal(manager->home(), journal);
      Json body = Json::object();
      body["path"] = c.to.string();
      harness.run(
          manager->request(Method::Patch, std::string("/rest/config/folders/") + kFolder, std::move(body)));
    }

    const auto told = harness.run(end_interrupted_move(*manager, harness.runtime));
    const auto at = c.files_at_new ? c.to : place;
    ASSERT_TRUE(told);
    EXPECT_NE(told->find(at.string()), std::string::npos) << *told;
    EXPECT_FALSE(read_move_journal(manager->home())) << "ended once";
    EXPECT_FALSE(harness.run(end_interrupted_move(*manager, harness.runtime))) << "told once";
    const Json config = folder_config(harness, *manager);
    EXPECT_EQ(config.at("path"), at.string());
    EXPECT_EQ(config.at("paused"), false) << "it ran before";
    for (const char* client : {"Client B", "Client C", "Client D"})
      EXPECT_TRUE(std::filesystem::exists(at / client / "factura.pdf")) << client;
    EXPECT_TRUE(std::filesystem::is_directory(at / ".stfolder"));
    if (c.files_at_new) EXPECT_TRUE(std::filesystem::is_empty(place)) << "the old place cleared";
    std::this_thread::sleep_for(std::chrono::seconds(2));  // its scan once resumed
    const Json after = record_of_a(harness, *manager);
    ASSERT_TRUE(after.is_object());
    EXPECT_EQ(after.at("version"), before.at("version"));
    EXPECT_EQ(harness.run(manager->request(Method::Get, std::string("/rest/db/status?folder=") + kFolder))
                  .at("localDeleted"),
              0);
    place = at;
  }
  std::error_code ec;
  std::filesystem::remove_all(other_disk, ec);
}

std::filesystem::perms modes_of(const std::filesystem::path& folder) {
  return std::filesystem::status(folder).permissions();
}

// A folder on the memory disk, another file system than the harness's, open to others as a new folder is.
std::filesystem::path other_disk_folder() {
  std::string pattern = "/dev/shm/durnavel-link-XXXXXX";
  EXPECT_TRUE(::mkdtemp(pattern.data()));
  std::filesystem::permissions(pattern, std::filesystem::perms(0755));
  return pattern;
}

// A link to a folder is that folder to the user: a change onto it goes to the folder it leads to (on this
// disk or another), the engine works there, and the link stays a link. A change refused (a name the chosen
// folder holds with other content) or stopped part-way (a file that cannot be written there) leaves the
// chosen folder's modes as they were, and the folder runs on where it was.
TEST(FolderPlaceEngine, AChangeOntoALinkGoesToItsFolderAndOneThatDoesNotGoLeavesItsModes) {
  namespace fs = std::filesystem;
  test::EngineHarness harness;
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const std::string me = harness.run(my_id(*manager));
  auto place = harness.root() / "P0";
  fs::create_directories(place / "Client B");
  std::ofstream(place / "a.txt") << "a\n";
  std::ofstream(place / "Client B" / "factura.pdf") << "B";
  {
    std::ofstream big(place / "gran.bin", std::ios::binary);
    big << std::string(2 << 20, 'g');
  }
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", place.string(), me));
  Json before;
  ASSERT_TRUE(test::eventually([&] { return (before = record_of_a(harness, *manager)).is_object(); }));
  const auto other_disk = other_disk_folder();
  const auto open_folder = [](const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    return folder;
  };
  const auto stays_where_it_was = [&] {
    const Json config = folder_config(harness, *manager);
    EXPECT_EQ(config.at("path"), place.string());
    EXPECT_EQ(config.at("paused"), false);
    EXPECT_TRUE(fs::exists(place / "Client B" / "factura.pdf"));
    EXPECT_EQ(fs::file_size(place / "gran.bin"), 2u << 20);
    EXPECT_TRUE(fs::is_directory(place / ".stfolder"));
  };

  // Refused before anything moves, chosen as a folder or through a link to it.
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "refused, through a link" : "refused");
    const auto taken = open_folder(harness.root() / (through_link ? "Taken2" : "Taken1"));
    std::ofstream(taken / "a.txt") << "another a\n";
    const auto chosen = through_link ? harness.root() / "Link to taken" : taken;
    if (through_link) fs::create_directory_symlink(taken, chosen);
    try {
      harness.run(change_folder_location(*manager, harness.runtime, kFolder, chosen.string()));
      ADD_FAILURE() << "the change went ahead";
    } catch (const Failure& failure) {
      EXPECT_NE(failure.text().find("«a.txt»"), std::string::npos) << failure.text();
    }
    EXPECT_EQ(modes_of(taken), fs::perms(0755));
    stays_where_it_was();
  }

  // Stopped part-way onto another disk: the big file cannot be written there (larger than this process may
  // write), so everything goes back.
  {
    SCOPED_TRACE("stopped part-way, through a link");
    const auto target = open_folder(other_disk / "Stopped");
    const auto link = harness.root() / "Link to stopped";
    fs::create_directory_symlink(target, link);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = limit;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
      harness.run(change_folder_location(*manager, harness.runtime, kFolder, link.string()));
      ADD_FAILURE() << "the change went ahead";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::MoveStopped) << failure.text();
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(modes_of(target), fs::perms(0755));
    EXPECT_TRUE(fs::is_empty(target));
    stays_where_it_was();
  }

  // Onto a link to a folder on another disk, then onto one on the same disk: the files go to the folder it
  // leads to, and the engine works there with every version kept.
  for (const auto& [what, target] : {std::pair{"another disk", other_disk / "Moved"},
                                     std::pair{"the same disk", harness.root() / "Moved"}}) {
    SCOPED_TRACE(what);
    open_folder(target);
    const auto link = harness.root() / (std::string("Link to ") + what);
    fs::create_directory_symlink(target, link);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    harness.run(change_folder_location(*manager, harness.runtime, kFolder, link.string()));
    const Json config = folder_config(harness, *manager);
    EXPECT_EQ(config.at("path"), fs::canonical(target).string());
    EXPECT_EQ(config.at("paused"), false);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target / "Client B" / "factura.pdf"));
    EXPECT_EQ(fs::file_size(target / "gran.bin"), 2u << 20);
    EXPECT_TRUE(fs::is_empty(place)) << "the old place cleared";
    EXPECT_EQ(modes_of(target), fs::perms(0700)) << "closed to other accounts";
    std::this_thread::sleep_for(std::chrono::seconds(2));  // its scan at the new place
    const Json after = record_of_a(harness, *manager);
    ASSERT_TRUE(after.is_object());
    EXPECT_EQ(after.at("version"), before.at("version"));
    EXPECT_EQ(harness.run(manager->request(Method::Get, std::string("/rest/db/status?folder=") + kFolder))
                  .at("localDeleted"),
              0);
    place = target;
  }
  std::error_code ec;
  fs::remove_all(other_disk, ec);
}

TEST(FolderPlace, PathsNameTheSamePlaceWithOrWithoutTrailingParts) {
  EXPECT_TRUE(same_place("/home/anna/EMPRESES", "/home/anna/EMPRESES/"));
  EXPECT_TRUE(same_place("/home/anna/./EMPRESES", "/home/anna/EMPRESES"));
  EXPECT_FALSE(same_place("/home/anna/EMPRESES", "/home/anna/Empreses"));
  EXPECT_FALSE(same_place("/home/anna/EMPRESES", "/home/anna/EMPRESES 2"));
  EXPECT_EQ(folder_path_of(Json::parse(R"({"path": "/x"})")), "/x");
  EXPECT_EQ(folder_path_of(Json::parse(R"({"path": 3})")), std::nullopt);
  EXPECT_EQ(folder_path_of(Json::parse("[]")), std::nullopt);
}

}  // namespace
}  // namespace durnavel::syncthing
