// Where the companies folder may move, and whether the engine's index still describes the new place.
#include "syncthing/folder_location.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "base/failure.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;

std::string refusal(const std::function<void()>& work) {
  try {
    work();
  } catch (const Failure& failure) {
    return failure.text();
  }
  return "";
}

TEST(FolderLocation, TheContentIsMovedFromWhereTheFolderIsAndTheIndexKeptWhereItWasMovedWhole) {
  struct Case {
    const char* current;
    const char* chosen;
    bool current_marker;
    bool chosen_marker;
    IndexRoad road;
  };
  const Case cases[] = {
      {"/h/EMPRESES", "/h/EMPRESES", true, true, IndexRoad::Unchanged},
      {"/h/EMPRESES", "/h/EMPRESES/", true, true, IndexRoad::Unchanged},
      // Moved whole: the marker went along and is no longer at the old place.
      {"/h/EMPRESES", "/mnt/EMPRESES", false, true, IndexRoad::Keep},
      // The old place holds the folder: its content goes to an empty place, among other files, or onto a
      // copy of itself.
      {"/h/EMPRESES", "/mnt/NOU", true, false, IndexRoad::Move},
      {"/h/EMPRESES", "/mnt/COPIA", true, true, IndexRoad::Move},
      // Neither place holds it (the clients' folders moved without the marker): the index would call the
      // office's files deleted there.
      {"/h/EMPRESES", "/mnt/NOU", false, false, IndexRoad::Fresh},
      // Names that only begin alike are not inside one another.
      {"/h/EMPRESES", "/h/EMPRESES2", true, false, IndexRoad::Move},
      {"/h/EMPRESES2", "/h/EMPRESES", true, false, IndexRoad::Move},
  };
  for (const auto& c : cases)
    EXPECT_EQ(index_road(c.current, c.chosen, c.current_marker, c.chosen_marker), c.road)
        << c.current << " -> " << c.chosen;
}

TEST(FolderLocation, APlaceInsideOrAroundTheFolderIsRefused) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"/h/EMPRESES/Client A", kLocationInsideCurrent},
      {"/h/EMPRESES/a/b/", kLocationInsideCurrent},
      {"/h", kLocationHoldsCurrent},
      {"/", kLocationHoldsCurrent},
  };
  for (const auto& [chosen, text] : cases)
    EXPECT_EQ(refusal([&] { index_road("/h/EMPRESES", chosen, true, false); }), text) << chosen;
}

TEST(FolderLocation, TheNewPlaceIsCheckedOnDiskBeforeAnythingChanges) {
  test::TempDir dir;
  const auto current = dir.path() / "EMPRESES";
  fs::create_directories(current / std::string(kFolderMarker));

  // A missing place is made the user's alone, as the set-up makes it.
  const auto fresh = dir.path() / "nou" / "EMPRESES";
  EXPECT_EQ(prepare_new_location(current.string(), fresh.string()).road, IndexRoad::Move);
  ASSERT_TRUE(fs::is_directory(fresh));
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_empty(fresh)) << "the probe leaves nothing behind";

  // A place other accounts can open is closed to them, as the set-up closes one: the documents go there.
  const auto open = dir.path() / "oberta";
  fs::create_directories(open);
  fs::permissions(open, fs::perms(0755));
  const auto opened = prepare_new_location(current.string(), open.string());
  EXPECT_EQ(opened.road, IndexRoad::Move);
  ASSERT_EQ(::stat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Given back as it was when the change does not go there.
  give_back_new_location(opened);
  ASSERT_EQ(::stat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A link to a folder is that folder: the files and the engine go where it leads.
  fs::create_directory_symlink(open, dir.path() / "enllac a oberta");
  EXPECT_EQ(prepare_new_location(current.string(), (dir.path() / "enllac a oberta" / "sota").string()).place,
            (fs::canonical(open) / "sota").string());
  EXPECT_TRUE(fs::is_directory(open / "sota"));

  // Reached through a link, the folder itself or one inside it is recognised.
  fs::create_directory_symlink(current, dir.path() / "enllac");
  EXPECT_EQ(prepare_new_location(current.string(), (dir.path() / "enllac").string()).road,
            IndexRoad::Unchanged);
  fs::create_directories(current / "Client");
  EXPECT_EQ(
      refusal([&] { prepare_new_location(current.string(), (dir.path() / "enllac" / "Client").string()); }),
      kLocationInsideCurrent);
  EXPECT_EQ(refusal([&] { prepare_new_location(current.string(), (current / "Nova").string()); }),
            kLocationInsideCurrent);
  EXPECT_FALSE(fs::exists(current / "Nova")) << "a refused place is not created";

  std::ofstream(dir.path() / "fitxer") << "x";
  EXPECT_EQ(refusal([&] { prepare_new_location(current.string(), (dir.path() / "fitxer").string()); }),
            kLocationNotFolder);
  EXPECT_EQ(
      refusal([&] { prepare_new_location(current.string(), (dir.path() / "fitxer" / "sota").string()); }),
      kLocationNotCreated);
  // Not even an administrator can write there.
  EXPECT_EQ(refusal([&] { prepare_new_location(current.string(), "/proc"); }), kLocationNotWritable);
  EXPECT_EQ(refusal([&] { prepare_new_location(current.string(), "EMPRESES"); }), kLocationNotAbsolute);

  // The folder moved whole keeps the index; the old place is gone.
  const auto moved = dir.path() / "mogut";
  fs::rename(current, moved);
  EXPECT_EQ(prepare_new_location(current.string(), moved.string()).road, IndexRoad::Keep);
}

}  // namespace
}  // namespace durnavel::syncthing
