// The companies folder's content carried to a new place on disk: on one file system and onto another, onto a
// copy of itself, past names the new place already uses, and stopped part-way.
#include "syncthing/folder_move.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "base/failure.hpp"
#include "support/failure_text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/folder_location.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A folder on another file system than the test's own temporary folder (memory), removed at the end.
struct OtherDisk {
  fs::path path;
  OtherDisk() {
    std::string pattern = "/dev/shm/durnavel-move-XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~OtherDisk() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

std::int64_t mtime_ns(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Every entry below `root` (the engine's marker aside) with its content, or "->target" for a link, or "/"
// for a folder, and its modification time.
std::map<std::string, std::pair<std::string, std::int64_t>> tree(const fs::path& root) {
  std::map<std::string, std::pair<std::string, std::int64_t>> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    if (rel == kFolderMarker) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string content = it->is_symlink()     ? "->" + fs::read_symlink(it->path()).string()
                                : it->is_directory() ? "/"
                                                     : read_file(it->path());
    entries[rel] = {content, it->is_directory() && !it->is_symlink() ? 0 : mtime_ns(it->path())};
  }
  return entries;
}

// A companies folder as the engine leaves it: its marker, an ignore list, client folders, a link.
fs::path companies(const fs::path& root) {
  const auto folder = root / "EMPRESES";
  fs::create_directories(folder / std::string(kFolderMarker));
  write_file(folder / ".stignore", "*.tmp\n");
  write_file(folder / "Client A" / "balanç.pdf", std::string(3 << 20, 'b'));  // past one read buffer
  write_file(folder / "Client A" / "Nòmines" / "gener.pdf", "gener");
  write_file(folder / "Client B" / "factura.pdf", "factura");
  write_file(folder / "nota.txt", "nota");
  fs::create_symlink("Client B/factura.pdf", folder / "darrera");
  // Times a copy could not hit by chance.
  const struct timespec times[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
  ::utimensat(AT_FDCWD, (folder / "Client A" / "balanç.pdf").c_str(), times, 0);
  return folder;
}

bool has_marker(const fs::path& folder) { return fs::is_directory(folder / kFolderMarker); }

TEST(FolderMove, TheContentArrivesWholeOnTheSameDiskAndOntoAnother) {
  test::TempDir dir;
  OtherDisk other;
  ASSERT_FALSE(other.path.empty());
  for (const auto& place : {dir.path() / "NOU" / "EMPRESES", other.path / "EMPRESES"}) {
    SCOPED_TRACE(place);
    const auto from = companies(dir.path());
    const auto before = tree(from);
    fs::create_directories(place);

    std::vector<std::pair<std::size_t, std::size_t>> heard;
    auto move =
        move_folder_content(from, place, plan_folder_move(from, place),
                            [&](std::size_t done, std::size_t total) { heard.emplace_back(done, total); });
    EXPECT_EQ(tree(place), before) << "names, contents, links and times arrive unchanged";
    // .stignore, Client A, Client B, darrera, nota.txt
    EXPECT_EQ(heard, (std::vector<std::pair<std::size_t, std::size_t>>{
                         {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_TRUE(has_marker(place));
    EXPECT_FALSE(has_marker(from)) << "the old place can no longer be taken for the folder";
    finish_folder_move(move);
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

  // Another size, or the same size read through.
  for (const std::string other : {"una altra", "FACTURA"}) {
    SCOPED_TRACE(other);
    write_file(to / "Client B" / "factura.pdf", other);
    const auto refused = test::failure_caught([&] { plan_folder_move(from, to); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text(),
              "La nova ubicació ja té «Client B/factura.pdf» amb un contingut diferent. No s'ha mogut "
              "cap fitxer.");
    EXPECT_NE(refused->kind(), FailureKind::MoveStopped) << "nothing moved: the folder may run on";
    EXPECT_EQ(tree(from), before);
    EXPECT_TRUE(has_marker(from));
  }
  write_file(to / "Client B" / "factura.pdf", "factura");  // the same content, another time

  // Reading both copies through takes long on a big one: the plan tells how far it is, over the files
  // both places hold with the same size (balanç.pdf, gener.pdf, factura.pdf).
  std::vector<std::pair<std::size_t, std::size_t>> heard;
  auto plan = plan_folder_move(from, to,
                               [&](std::size_t done, std::size_t total) { heard.emplace_back(done, total); });
  EXPECT_EQ(heard, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  auto move = move_folder_content(from, to, std::move(plan));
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
  auto move = move_folder_content(from, to, plan_folder_move(from, to));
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

    const auto stopped = test::failure_caught([&] { move_folder_content(from, to, std::move(plan)); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->kind(), FailureKind::MoveStopped) << "the page keeps the folder paused on the kind";
    const auto text = stopped->text();
    EXPECT_EQ(text.rfind("No s'han pogut moure els fitxers a la nova ubicació (", 0), 0u) << text;
    EXPECT_NE(text.find("Tots continuen a la ubicació actual"), std::string::npos) << text;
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
  auto move = move_folder_content(from, to, plan_folder_move(from, to));
  write_file(from / "nota.txt", "una altra nota");  // the way back for nota.txt is taken
  EXPECT_FALSE(undo_folder_move(move));
  EXPECT_FALSE(has_marker(from));
  EXPECT_FALSE(has_marker(to));
  EXPECT_EQ(read_file(to / "nota.txt"), "nota") << "nothing is overwritten on the way back";
  EXPECT_TRUE(fs::exists(from / "Client A" / "balanç.pdf")) << "the rest went back";
  const auto told = move_stopped(false, "reason", from, to);
  EXPECT_EQ(told.kind(), FailureKind::MoveStopped);
  EXPECT_NE(told.text().find(from.string() + " i l'altra a " + to.string()), std::string::npos)
      << told.text();
}

}  // namespace
}  // namespace durnavel::syncthing
