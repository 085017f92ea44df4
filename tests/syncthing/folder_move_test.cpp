// The companies folder's content carried to a new place on disk: on one file system and onto another, onto a
// copy of itself, past names the new place already uses, stopped part-way (a failure, or the program killed
// at any point), and with work saved at the old place while it ran.
#include "syncthing/folder_move.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "base/failure.hpp"
#include "support/failure_text.hpp"
#include "support/files.hpp"
#include "support/move_fixture.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/folder_location.hpp"
#include "syncthing/move_finish.hpp"
#include "syncthing/move_journal.hpp"
#include "syncthing/move_places.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

using test::companies;
using test::has_marker;
using test::mtime_ns;
using test::OtherDisk;
using test::tree;

TEST(FolderMove, TheContentArrivesWholeOnTheSameDiskAndOntoAnother) {
  test::TempDir dir;
  OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  for (const auto& place : {dir.path() / "NOU" / "EMPRESES", other.path / "EMPRESES"}) {
    SCOPED_TRACE(place);
    const auto from = companies(dir.path());
    const auto before = tree(from);
    fs::create_directories(place);

    std::vector<MoveCount> heard;
    auto move = move_folder_content(plan_folder_move(from, place),
                                    [&](const MoveCount& count) { heard.push_back(count); });
    EXPECT_EQ(tree(place), before) << "names, contents, links and times arrive unchanged";
    // Counted in files (.stignore, balanç.pdf, gener.pdf, factura.pdf, darrera, nota.txt) and bytes, from
    // none to all, never back.
    const std::uint64_t bytes = 6 + (3 << 20) + 5 + 7 + 4;
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().done, 0u);
    EXPECT_EQ(heard.back().done, 6u);
    EXPECT_EQ(heard.back().bytes_done, bytes);
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].total, 6u);
      EXPECT_EQ(heard[i].bytes_total, bytes);
      if (i > 0) {
        EXPECT_GE(heard[i].done, heard[i - 1].done);
      }
    }
    EXPECT_TRUE(has_marker(place));
    EXPECT_FALSE(has_marker(from)) << "the old place can no longer be taken for the folder";
    EXPECT_EQ(finish_folder_move(move).carried, 0u);
    EXPECT_TRUE(fs::is_empty(from)) << "nothing stays behind once finished";
    EXPECT_EQ(tree(place), before);
    fs::remove_all(from);
  }
}

// A copy made with `cp -a` beside other files of the new place: what it holds alike stays, with the old
// file's time; what it lacks arrives; its own files stay; a name with other content stops everything.
TEST(FolderMove, OntoACopyTheSameFilesStayAndADifferentOneIsRefusedBeforeAnythingMoves) {
  test::TempDir dir;
  const auto from = companies(dir.path());
  const auto to = dir.path() / "COPIA";
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove(to / "nota.txt");
  write_file(to / "Client C" / "propi.pdf", "propi");
  const auto before = tree(from);

  // Another size, or the same size read through, to the last byte of a file past one read buffer.
  std::string last_byte(3 << 20, 'b');
  last_byte.back() = 'c';
  for (const auto& [name, other] :
       std::vector<std::pair<std::string, std::string>>{{"Client B/factura.pdf", "una altra"},
                                                        {"Client B/factura.pdf", "FACTURA"},
                                                        {"Client A/balanç.pdf", last_byte}}) {
    SCOPED_TRACE(name + ": " + other.substr(0, 10));
    const auto kept = read_file(to / name);
    write_file(to / name, other);
    const auto refused = test::failure_caught([&] { plan_folder_move(from, to); });
    write_file(to / name, kept);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text(),
              "La nova ubicació ja té «" + name + "» amb un contingut diferent. No s’ha mogut cap fitxer.");
    EXPECT_NE(refused->kind(), FailureKind::MoveStopped) << "nothing moved: the folder may run on";
    EXPECT_EQ(tree(from), before);
    EXPECT_TRUE(has_marker(from));
  }
  write_file(to / "Client B" / "factura.pdf", "factura");  // the same content, another time
  const struct timespec other_time[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
  ::utimensat(AT_FDCWD, (to / "Client A" / "balanç.pdf").c_str(), other_time, 0);

  // Reading both copies through takes long on a big one: the plan tells how far it is, over the files
  // both places hold with the same size (balanç.pdf, gener.pdf, factura.pdf).
  std::vector<std::pair<std::size_t, std::size_t>> heard;
  auto plan = plan_folder_move(from, to, [&](const MoveCount& c) { heard.emplace_back(c.done, c.total); });
  EXPECT_EQ(heard, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  auto move = move_folder_content(std::move(plan));
  finish_folder_move(move);
  auto expected = before;
  expected["Client C"] = {"/", 0};
  expected["Client C/propi.pdf"] = tree(to)["Client C/propi.pdf"];
  EXPECT_EQ(tree(to), expected) << "every file of the old place, with its time, and the place's own";
  EXPECT_TRUE(fs::is_empty(from));
}

// The new place's own ignore list is the user's file: it stays and rules there.
TEST(FolderMove, TheNewPlacesOwnIgnoreListIsKept) {
  test::TempDir dir;
  const auto from = companies(dir.path());
  const auto to = dir.path() / "NOU";
  write_file(to / ".stignore", "*.bak\n");
  auto move = move_folder_content(plan_folder_move(from, to));
  finish_folder_move(move);
  EXPECT_EQ(read_file(to / ".stignore"), "*.bak\n");
  EXPECT_EQ(read_file(from / ".stignore"), "*.tmp\n") << "the old list stays behind, not lost";
  EXPECT_TRUE(fs::exists(to / "Client A" / "Nòmines" / "gener.pdf"));
}

// A name taken at the new place after the plan was made stops the move: what was moved goes back, the
// old place gets its marker again, and the new place holds nothing of the move.
TEST(FolderMove, AMoveStoppedPartWayPutsEverythingBack) {
  test::TempDir dir;
  OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  for (const auto& to : {dir.path() / "NOU", other.path / "NOU"}) {
    SCOPED_TRACE(to);
    const auto from = companies(dir.path());
    const auto before = tree(from);
    fs::create_directories(to);
    auto plan = plan_folder_move(from, to);
    write_file(to / "nota.txt", "escrita mentrestant");  // after "Client A" and "Client B" in the plan

    const auto stopped = test::failure_caught([&] { move_folder_content(std::move(plan)); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->kind(), FailureKind::MoveStopped);
    EXPECT_EQ(
        stopped->text(),
        "No s’han pogut moure els fitxers a la nova ubicació (un nom s’ha ocupat mentre es movien). Tots "
        "continuen a la ubicació actual.")
        << "the cause in the user's words, the system's for the log";
    EXPECT_EQ(tree(from), before);
    EXPECT_TRUE(has_marker(from));
    EXPECT_EQ(tree(to), (decltype(before){{"nota.txt", tree(to)["nota.txt"]}}));
    EXPECT_FALSE(has_marker(to));
    fs::remove_all(from);
  }
}

// When not everything can go back, neither place carries the marker: a folder resumed at either stops on
// it instead of calling the files at the other place deleted.
TEST(FolderMove, AnUndoThatCannotFinishLeavesNeitherPlaceMarked) {
  test::TempDir dir;
  const auto from = companies(dir.path());
  const auto to = dir.path() / "NOU";
  fs::create_directories(to);
  auto move = move_folder_content(plan_folder_move(from, to));
  write_file(from / "nota.txt", "una altra nota");  // the way back for nota.txt is taken
  EXPECT_FALSE(undo_folder_move(move.plan));
  EXPECT_FALSE(has_marker(from));
  EXPECT_FALSE(has_marker(to));
  EXPECT_EQ(read_file(to / "nota.txt"), "nota") << "nothing is overwritten on the way back";
  EXPECT_TRUE(fs::exists(from / "Client A" / "balanç.pdf")) << "the rest went back";
  const auto told = move_stopped(false, "reason", from, to);
  EXPECT_EQ(told.kind(), FailureKind::MoveStopped);
  EXPECT_NE(told.text().find(from.string() + " i l’altra a " + to.string()), std::string::npos)
      << told.text();
}

// Runs `work` in a child process that kills itself, as a crash or a log-out would, at the `kill_at`-th
// report of the move's progress. Answers whether it was killed (false: the work ended before that).
bool killed_at(std::size_t kill_at, const std::function<void(const MoveProgress&)>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::size_t heard = 0;
    work([&](const MoveCount&) {
      if (++heard == kill_at) ::raise(SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

// Every document at the new place under its own name is whole: the same bytes as its original.
void expect_no_partial_copy(const fs::path& from, const fs::path& to) {
  for (auto it = fs::recursive_directory_iterator(to); it != fs::recursive_directory_iterator(); ++it) {
    const auto name = it->path().filename().string();
    if (name.rfind(".syncthing.", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && !it->is_symlink()) {
      EXPECT_TRUE(read_file(it->path()) == read_file(from / fs::relative(it->path(), to)))
          << it->path() << " stands under its own name but is not whole";
    }
  }
}

// The program killed at every report of a move, on one disk and onto another (with a file big enough to be
// killed in the middle of): no copy ever stands half-made under a document's name, and the plan on disk
// puts everything back where it was, markers included.
TEST(FolderMove, AMoveKilledAtAnyPointIsUndoneFromItsJournal) {
  test::TempDir dir;
  OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  for (const auto& to : {dir.path() / "NOU", other.path / "NOU"}) {
    std::size_t kill_at = 1;
    for (;; ++kill_at) {
      SCOPED_TRACE(to.string() + ", killed at report " + std::to_string(kill_at));
      const auto from = companies(dir.path());
      if (to.string().rfind("/dev/shm", 0) == 0)
        write_file(from / "Client B" / "gran.zip", std::string(13 << 20, 'g'));
      const auto before = tree(from);
      fs::create_directories(to);
      MoveJournal journal;
      journal.move.plan = plan_folder_move(from, to);
      write_move_journal(dir.path(), journal);

      const bool killed = killed_at(kill_at, [&](const MoveProgress& progress) {
        move_folder_content(read_move_journal(dir.path())->move.plan, progress);
      });
      if (!journal.move.plan.renames) expect_no_partial_copy(from, to);
      const auto kept = read_move_journal(dir.path());
      ASSERT_TRUE(kept);
      EXPECT_TRUE(undo_folder_move(kept->move.plan));
      EXPECT_EQ(tree(from), before);
      EXPECT_TRUE(has_marker(from));
      EXPECT_TRUE(fs::is_empty(to)) << "nothing of the move stays at the new place";
      fs::remove_all(from);
      fs::remove_all(to);
      if (!killed) break;
    }
    EXPECT_GT(kill_at, 5u) << "the move reports as it goes";
  }
}

// A finish cut short (some originals already removed) ends when it runs again from the journal, with the
// list of copies read back from disk.
TEST(FolderMove, AFinishCutShortEndsWhenRunAgainFromTheJournal) {
  test::TempDir dir;
  OtherDisk other;
  const auto from = companies(dir.path());
  const auto to = other.path / "NOU";
  fs::create_directories(to);
  const auto before = tree(from);
  MoveJournal journal;
  journal.carried = true;
  journal.move = move_folder_content(plan_folder_move(from, to));
  write_move_journal(dir.path(), journal);
  fs::remove(from / "Client A" / "balanç.pdf");
  fs::remove(from / "nota.txt");
  const auto report = finish_folder_move(read_move_journal(dir.path())->move);
  EXPECT_EQ(report.carried + report.kept, 0u);
  EXPECT_EQ(tree(to), before);
  EXPECT_TRUE(fs::is_empty(from));
}

// Work saved at the old place while the content travels: a new document and an append reach the new place,
// a document made again under a name the new place already holds stays where it is, and nothing is lost.
TEST(FolderMove, WorkSavedAtTheOldPlaceWhileItMovesIsCarriedOrKeptNeverLost) {
  test::TempDir dir;
  OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  struct Case {
    const char* what;
    bool other_disk;
    std::function<void(const fs::path& from)> saved;
    std::map<std::string, std::string> at_new;  // expected content at the new place afterwards
    std::map<std::string, std::string> at_old;  // what stays at the old place
    std::size_t carried;
    std::size_t kept;
  };
  const std::vector<Case> cases{
      {"a new document in a client folder, copied",
       true,
       [](const fs::path& from) { write_file(from / "Client A" / "nou.docx", "nou"); },
       {{"Client A/nou.docx", "nou"}},
       {},
       1,
       0},
      {"a new document in a client folder both places hold, renamed",
       false,
       [](const fs::path& from) { write_file(from / "Client A" / "nou.docx", "nou"); },
       {{"Client A/nou.docx", "nou"}},
       {},
       1,
       0},
      {"a line appended to a copied document",
       true,
       [](const fs::path& from) { std::ofstream(from / "nota.txt", std::ios::app) << " i més"; },
       {{"nota.txt", "nota i més"}},
       {},
       1,
       0},
      {"a document made again under a name the new place holds",
       false,
       [](const fs::path& from) { write_file(from / "Client A" / "Nòmines" / "gener.pdf", "gener nou"); },
       {{"Client A/Nòmines/gener.pdf", "gener"}},
       {{"Client A/Nòmines/gener.pdf", "gener nou"}},
       0,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto from = companies(dir.path());
    const auto to = (c.other_disk ? other.path : dir.path()) / "NOU";
    // The new place already holds a client folder: its contents are merged, one entry at a time.
    fs::create_directories(to / "Client A" / "Nòmines");
    auto move = move_folder_content(plan_folder_move(from, to));
    c.saved(from);
    const auto report = finish_folder_move(move);
    EXPECT_EQ(report.carried, c.carried);
    EXPECT_EQ(report.kept, c.kept);
    for (const auto& [name, content] : c.at_new) EXPECT_EQ(read_file(to / name), content) << name;
    for (const auto& [name, content] : c.at_old) EXPECT_EQ(read_file(from / name), content) << name;
    EXPECT_TRUE(fs::exists(to / "Client A" / "balanç.pdf"));
    if (c.at_old.empty()) {
      EXPECT_TRUE(fs::is_empty(from)) << "only what stays is left at the old place";
    }
    fs::remove_all(from);
    fs::remove_all(to);
  }
}

// A copy at the new place that the user changed (the same size, another time) is the user's: neither the
// finish nor the undo writes over it or removes it.
TEST(FolderMove, ACopyTheUserChangedAtTheNewPlaceIsTheirs) {
  test::TempDir dir;
  OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  struct Case {
    const char* what;
    bool undone;  // else finished, after the old place's original changed too
    std::string at_old;
  };
  for (const Case& c : {Case{"finished", false, "nota canviada"}, Case{"undone", true, "nota"}}) {
    SCOPED_TRACE(c.what);
    const auto from = companies(dir.path());
    const auto to = other.path / "NOU";
    fs::create_directories(to);
    auto move = move_folder_content(plan_folder_move(from, to));
    write_file(to / "nota.txt", "NOTA");  // the user's edit, the same size
    const struct timespec later[2] = {{UTIME_OMIT, 0}, {1'700'000'000, 0}};
    ::utimensat(AT_FDCWD, (to / "nota.txt").c_str(), later, 0);
    if (c.undone) {
      undo_folder_move(move.plan);
    } else {
      write_file(from / "nota.txt", "nota canviada");
      EXPECT_EQ(finish_folder_move(move).kept, 1u);
    }
    EXPECT_EQ(read_file(to / "nota.txt"), "NOTA");
    EXPECT_EQ(read_file(from / "nota.txt"), c.at_old);
    fs::remove_all(from);
    fs::remove_all(to);
  }
}

// A big file onto another disk: its bytes are told as they go, and a copy that does not read back as its
// original (here spoilt while it was written) stops the move before it stands under the document's name.
TEST(FolderMove, ABigFilesCopyIsToldAsItGoesAndReadBackBeforeItCounts) {
  test::TempDir dir;
  OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  const auto from = companies(dir.path());
  write_file(from / "Client B" / "gran.zip", std::string(40 << 20, 'g'));
  const auto before = tree(from);
  const auto to = other.path / "NOU";
  fs::create_directories(to);
  bool told_inside = false;
  const auto temporary = to / ".syncthing.Client B.tmp" / "gran.zip";
  const auto stopped = test::failure_caught([&] {
    move_folder_content(plan_folder_move(from, to), [&](const MoveCount& count) {
      std::error_code ec;
      const auto written = fs::file_size(temporary, ec);
      if (!ec && written > 0 && written < (40u << 20) && count.bytes_done < count.bytes_total) {
        told_inside = true;
        std::fstream(temporary, std::ios::in | std::ios::out | std::ios::binary).write("X", 1);
      }
    });
  });
  EXPECT_TRUE(told_inside) << "the progress moves inside one big file";
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->kind(), FailureKind::MoveStopped);
  EXPECT_EQ(tree(from), before);
  EXPECT_FALSE(fs::exists(to / "Client B" / "gran.zip"));
}

// The journal carries every name the disk allows, byte for byte, and refuses what is not a journal.
TEST(MoveJournal, NamesTravelByteForByteAndAnythingElseIsRefused) {
  test::TempDir dir;
  MoveJournal journal;
  journal.folder_id = "em%pre ses";
  journal.ran_before = true;
  journal.move.plan.from = "/home/anna/EMPRESES";
  journal.move.plan.to = "/mnt/disc nou/100%";
  for (const std::string& name :
       std::vector<std::string>{"Client A/balanç.pdf", "Client \xDC/x", "a%41b", "  "}) {
    FolderMoveStep step;
    step.path = name;
    step.source = {7, 8, 9, 10};
    journal.move.plan.steps.push_back(step);
    journal.move.copied.push_back({name, {1, 2, 3, 4}});
  }
  write_move_journal(dir.path(), journal);
  const auto back = read_move_journal(dir.path());
  ASSERT_TRUE(back);
  EXPECT_EQ(journal_text(*back), journal_text(journal));
  EXPECT_EQ(back->move.plan.steps[1].path.string(), "Client \xDC/x");
  EXPECT_EQ(back->move.copied[2].path.string(), "a%41b");

  EXPECT_TRUE(back->finishing == false && back->deleted.empty());
  journal.finishing = true;
  journal.deleted.push_back({"Client \xDC/y", {5, 6, 7, 8}});
  journal.move.plan.from_place = {11, 12};
  write_move_journal(dir.path(), journal);
  EXPECT_EQ(journal_text(*read_move_journal(dir.path())), journal_text(journal));

  EXPECT_TRUE(remove_move_journal(dir.path()));
  EXPECT_FALSE(read_move_journal(dir.path())) << "no journal: no move under way";
}

// A record that says more than a move can, or that is no record, is refused: its places must be full paths
// and every document's path inside the folder. One of an older version, which does not say whether its
// finish began, counts as begun.
TEST(MoveJournal, ARecordThatLeavesTheFolderOrIsNoRecordIsRefused) {
  test::TempDir dir;
  MoveJournal journal;
  journal.folder_id = "empreses";
  journal.move.plan.from = "/home/anna/EMPRESES";
  journal.move.plan.to = "/mnt/disc/EMPRESES";
  journal.move.plan.steps.push_back({FolderMoveStep::Kind::Place, "Client A", {}, 0, 1, 1});
  journal.move.copied.push_back({"Client A/a.pdf", {}});
  const std::string good = journal_text(journal);
  EXPECT_NO_THROW(journal_from_text(good));

  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::vector<std::pair<const char*, std::string>> refused{
      {"empty", ""},
      {"not an object", "[1]"},
      {"a field missing", R"({"folder":"f"})"},
      {"a relative old place", edited(R"("from":"/home)", R"("from":"home)")},
      {"a relative new place", edited(R"("to":"/mnt)", R"("to":"mnt)")},
      {"an absolute step", edited(R"("path":"Client A")", R"("path":"/etc")")},
      {"a step out of the folder", edited(R"("path":"Client A")", R"("path":"Client A/../../etc")")},
      {"a step naming the folder", edited(R"("path":"Client A")", R"("path":".")")},
      {"a copy out of the folder", edited(R"("path":"Client A/a.pdf")", R"("path":"../a.pdf")")},
      {"a deletion out of the folder",
       edited(R"("deleted":[])", R"("deleted":[{"path":"../x","source":[1,2,3,4]}])")},
  };
  for (const auto& [what, text] : refused)
    EXPECT_TRUE(test::failure_caught([&] { journal_from_text(text); })) << what;

  std::string older = good;
  older.erase(older.find(R"("finishing":false,)"), std::string(R"("finishing":false,)").size());
  EXPECT_TRUE(journal_from_text(older).finishing) << "an older version's record";

  // On disk: anything but a regular file of a record's size is refused, never read as "no move".
  const auto path = journal_path(dir.path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_TRUE(test::failure_caught([&] { read_move_journal(dir.path()); })) << "a pipe there never hangs";
  fs::remove(path);
  write_file(dir.path() / "elsewhere.json", good);
  fs::create_symlink(dir.path() / "elsewhere.json", path);
  EXPECT_TRUE(test::failure_caught([&] { read_move_journal(dir.path()); })) << "a link";
  fs::remove(path);
  { std::ofstream(path) << ' '; }
  fs::resize_file(path, (std::uintmax_t{512} << 20) + 1);
  EXPECT_TRUE(test::failure_caught([&] { read_move_journal(dir.path()); })) << "past any record's size";
  fs::remove(path);
  write_file(dir.path() / "home-file", "");
  EXPECT_TRUE(test::failure_caught([&] { read_move_journal(dir.path() / "home-file"); }))
      << "a record that cannot be opened is no \"no move\"";
}

// The monitor asks at each refresh; the answer follows the journal on disk, whichever way it changes.
TEST(MovePlaces, FollowTheJournalOnDisk) {
  test::TempDir dir;
  MovePlaces places(dir.path());
  EXPECT_FALSE(places.other_place("/home/anna/EMPRESES")) << "no journal";

  MoveJournal journal;
  journal.folder_id = "empreses";
  journal.move.plan.from = "/home/anna/EMPRESES";
  journal.move.plan.to = "/mnt/disc/EMPRESES";
  write_move_journal(dir.path(), journal);
  EXPECT_EQ(places.other_place("/home/anna/EMPRESES/"), "/mnt/disc/EMPRESES");
  EXPECT_EQ(places.other_place("/mnt/disc/EMPRESES"), "/home/anna/EMPRESES");
  EXPECT_FALSE(places.other_place("/home/anna/ALTRES")) << "a journal of another place";

  // The same size, written again within one clock tick on a coarse clock, is still told apart by its inode.
  journal.move.plan.to = "/mnt/disx/EMPRESES";
  write_move_journal(dir.path(), journal);
  EXPECT_EQ(places.other_place("/home/anna/EMPRESES"), "/mnt/disx/EMPRESES");

  write_file(journal_path(dir.path()), "{}");
  EXPECT_FALSE(places.other_place("/home/anna/EMPRESES")) << "a journal nobody can read names no place";
  remove_move_journal(dir.path());
  EXPECT_FALSE(places.other_place("/home/anna/EMPRESES"));
  write_move_journal(dir.path(), journal);
  EXPECT_EQ(places.other_place("/home/anna/EMPRESES"), "/mnt/disx/EMPRESES") << "a journal written again";
}

}  // namespace
}  // namespace durnavel::syncthing
