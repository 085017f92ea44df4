// The end of a move at the old place: work saved there while the finish runs, documents deleted there after
// the move carried them, hard links, and what a move that stopped without its record left at the new place.
#include "syncthing/move_finish.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "support/files.hpp"
#include "support/move_fixture.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/folder_location.hpp"
#include "syncthing/move_files.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Documents at `root` (marker and ignore list aside): path → content.
std::map<std::string, std::string> documents(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& [path, entry] : test::tree(root))
    if (entry.first != "/" && path != kIgnoreFile) found[path] = entry.first;
  return found;
}

// A writer saving at the old place the whole time the finish runs: new documents in a client folder made
// during the move (one already holding enough to take a while to carry) and in one the move carried, and a
// carried document written again and again. Every save that succeeded is afterwards at the new place or,
// counted, at the old one.
TEST(MoveFinish, WorkSavedWhileTheFinishRunsIsNeverLost) {
  test::TempDir dir;
  test::OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  for (const bool onto_other_disk : {true, false}) {
    SCOPED_TRACE(onto_other_disk ? "copied onto another disk" : "renamed on one disk");
    const auto from = test::companies(dir.path());
    const auto to = (onto_other_disk ? other.path : dir.path()) / "NOU";
    fs::create_directories(to);
    auto move = move_folder_content(plan_folder_move(from, to));
    for (int i = 0; i < 300; ++i)
      write_file(from / "Client Nou" / ("previ " + std::to_string(i) + ".pdf"), std::string(16 << 10, 'p'));

    std::map<std::string, std::string> saved;  // every document the writer saved, with its last content
    for (const auto& [path, content] : documents(from / "Client Nou")) saved["Client Nou/" + path] = content;
    std::atomic<bool> finished{false};
    FinishReport report;
    std::thread finish([&] {
      report = finish_folder_move(move);
      finished = true;
    });
    for (int i = 0; !finished; ++i) {
      const std::string name =
          (i % 2 ? "Client Nou/" : "Client B/") + ("desat " + std::to_string(i) + ".txt");
      const std::string content = "document " + std::to_string(i);
      std::ofstream out(from / name, std::ios::binary);
      out << content;
      out.close();
      if (out) saved[name] = content;
      std::ofstream again(from / "nota.txt", std::ios::binary);
      again << "nota " << i;
      again.close();
      if (again) saved["nota.txt"] = "nota " + std::to_string(i);
    }
    finish.join();

    const auto at_new = documents(to);
    const auto at_old = documents(from);
    std::size_t lost = 0;
    for (const auto& [name, content] : saved) {
      const auto n = at_new.find(name);
      const auto o = at_old.find(name);
      const bool kept =
          (n != at_new.end() && n->second == content) || (o != at_old.end() && o->second == content);
      if (!kept) ++lost;
      EXPECT_TRUE(kept) << name << " was saved and is at neither place";
    }
    EXPECT_EQ(lost, 0u) << "of " << saved.size() << " saved";
    EXPECT_GE(report.carried, 300u) << "the client folder made during the move came along";
    // What the finish counted as staying is there (saves after its last round stay uncounted).
    EXPECT_LE(report.kept, at_old.size());
    EXPECT_TRUE(fs::exists(to / "Client A" / "balanç.pdf"));
    fs::remove_all(from);
    fs::remove_all(to);
  }
}

// The user deleted documents at the old place after the move carried them: their copies go too, so the
// office hears of the deletion; a copy the user changed at the new place is theirs, and stays.
TEST(MoveFinish, DocumentsDeletedAtTheOldPlaceAfterTheyWereCarriedAreDeletedAtTheNew) {
  test::TempDir dir;
  test::OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  const auto from = test::companies(dir.path());
  const auto to = other.path / "NOU";
  write_file(to / "nota.txt", "nota");  // the same document, already there
  auto move = move_folder_content(plan_folder_move(from, to));

  fs::remove_all(from / "Client A");              // a whole client folder, sub-folder included
  fs::remove(from / "nota.txt");                  // one the new place already held
  fs::remove(from / "Client B" / "factura.pdf");  // its copy changed meanwhile at the new place
  write_file(to / "Client B" / "factura.pdf", "factura");
  const struct timespec later[2] = {{UTIME_OMIT, 0}, {1'700'000'000, 0}};
  ::utimensat(AT_FDCWD, (to / "Client B" / "factura.pdf").c_str(), later, 0);

  const auto deleted = deleted_meanwhile(move);
  EXPECT_EQ(deleted.size(), 3u) << "balanç.pdf, gener.pdf, nota.txt";
  EXPECT_EQ(remove_deleted_copies(move.plan, deleted), 3u);
  const auto report = finish_folder_move(move);
  EXPECT_EQ(report.carried + report.kept, 0u);
  EXPECT_EQ(documents(to), (std::map<std::string, std::string>{{"Client B/factura.pdf", "factura"},
                                                               {"darrera", "->Client B/factura.pdf"}}));
  EXPECT_FALSE(fs::exists(to / "Client A")) << "the folders the user deleted go too";
  EXPECT_TRUE(fs::is_empty(from));
}

// Two names of one file (a hard link): removing the first changes the second's change time, which is no
// work saved meanwhile.
TEST(MoveFinish, AHardLinkIsNoWorkSavedMeanwhile) {
  test::TempDir dir;
  test::OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  const auto from = test::companies(dir.path());
  fs::create_hard_link(from / "Client B" / "factura.pdf", from / "Client A" / "factura B.pdf");
  const auto to = other.path / "NOU";
  fs::create_directories(to);
  const auto move = move_folder_content(plan_folder_move(from, to));
  const auto report = finish_folder_move(move);
  EXPECT_EQ(report.carried, 0u);
  EXPECT_EQ(report.kept, 0u);
  EXPECT_EQ(read_file(to / "Client A" / "factura B.pdf"), "factura");
  EXPECT_TRUE(fs::is_empty(from));
}

// A move that stopped without its record left half a client folder under its temporary name: it goes before
// anything is carried there, and a document whose name only looks like one stays.
TEST(MoveFinish, TheLeftoversOfAMoveThatLostItsRecordAreClearedBeforeTheCarry) {
  test::TempDir dir;
  test::OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  const auto from = test::companies(dir.path());
  const auto to = other.path / "NOU";
  write_file(to / ".syncthing.Client Z.tmp" / "factura.pdf", "fact");
  write_file(to / "Client A" / ".syncthing.vell.pdf.tmp", "vell");
  write_file(to / "Client A" / ".syncthing.notes", "a document");
  move_folder_content(plan_folder_move(from, to));
  EXPECT_FALSE(fs::exists(to / ".syncthing.Client Z.tmp"));
  EXPECT_FALSE(fs::exists(to / "Client A" / ".syncthing.vell.pdf.tmp"));
  EXPECT_EQ(read_file(to / "Client A" / ".syncthing.notes"), "a document");
  EXPECT_EQ(read_file(to / "Client B" / "factura.pdf"), "factura");
  EXPECT_EQ(move_files::clear_move_leftovers(to), 0u) << "the carry leaves none";
}

// The program ended while the finish held documents aside under names of their own (to look at them once
// more before they went): the next finish removes those the move carried, as it was about to, also where the
// name was saved again meanwhile, gives any other its name back, and no such name reaches the new place.
TEST(MoveFinish, DocumentsHeldAsideWhenTheProgramEndedAreTakenBack) {
  test::TempDir dir;
  test::OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  const auto from = test::companies(dir.path());
  const auto to = other.path / "NOU";
  fs::create_directories(to);
  const auto move = move_folder_content(plan_folder_move(from, to));
  fs::rename(from / "nota.txt", from / ".durnavel-finishing.12.nota.txt");
  fs::rename(from / "Client B" / "factura.pdf", from / "Client B" / ".durnavel-finishing.34.factura.pdf");
  write_file(from / "Client B" / "factura.pdf", "factura nova");            // saved again meanwhile
  write_file(from / "Client B" / ".durnavel-finishing.56.nou.txt", "nou");  // no document the move carried

  const auto report = finish_folder_move(move);
  EXPECT_EQ(report.kept, 0u);
  EXPECT_TRUE(documents(from).empty());
  EXPECT_EQ(read_file(to / "nota.txt"), "nota");
  EXPECT_EQ(read_file(to / "Client B" / "factura.pdf"), "factura nova");
  EXPECT_EQ(read_file(to / "Client B" / "nou.txt"), "nou");
  for (const auto& [path, entry] : test::tree(to))
    EXPECT_EQ(path.find(".durnavel-finishing."), std::string::npos) << path;
}

// Killed at many points of its finish, and finished again as the next start would (its record saying the
// finish had begun): every document is at the new place as it was, the old place is empty, nothing held aside
// stays.
TEST(MoveFinish, AFinishKilledAtAnyPointEndsWhenRunAgain) {
  test::TempDir dir;
  test::OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  for (int delay_us = 0; delay_us <= 60'000; delay_us += 3'000) {
    SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us");
    const auto from = test::companies(dir.path());
    for (int i = 0; i < 400; ++i)
      write_file(from / "Client C" / (std::to_string(i) + ".pdf"), std::to_string(i));
    const auto before = documents(from);
    const auto to = other.path / "NOU";
    fs::create_directories(to);
    const auto move = move_folder_content(plan_folder_move(from, to));
    const pid_t child = ::fork();
    if (child == 0) {
      finish_folder_move(move);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(delay_us));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto report = finish_folder_move(move);
    EXPECT_EQ(report.kept, 0u);
    EXPECT_EQ(documents(to), before);
    EXPECT_TRUE(documents(from).empty());
    fs::remove_all(from);
    fs::remove_all(to);
  }
}

}  // namespace
}  // namespace durnavel::syncthing
