#include "shell/freedesktop_trash.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "base/failure.hpp"
#include "base/unique_fd.hpp"
#include "support/failure_text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::shell {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

struct Fixture {
  test::TempDir dir;
  fs::path work = dir.path() / "Sync";
  fs::path trash = dir.path() / "data" / "Trash";
  std::deque<UniqueFd> held;
  Fixture() {
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    fs::create_directories(work);
  }
  TrashItem item(const fs::path& path) {
    held.emplace_back(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return {held.back().get(), path.filename().string(), path};
  }
};

TEST(FreedesktopTrash, MovesItemsWithTheirRecords) {
  Fixture f;
  write_file(f.work / "Client" / "a b.pdf", "first");
  move_to_trash({f.item(f.work / "Client" / "a b.pdf")});
  write_file(f.work / "Client" / "a b.pdf", "second");  // the same name again
  move_to_trash({f.item(f.work / "Client" / "a b.pdf")});

  EXPECT_FALSE(fs::exists(f.work / "Client" / "a b.pdf"));
  EXPECT_EQ(read_file(f.trash / "files" / "a b.pdf"), "first");
  EXPECT_EQ(read_file(f.trash / "files" / "a b.pdf.2"), "second");
  for (const char* record : {"a b.pdf.trashinfo", "a b.pdf.2.trashinfo"}) {
    const std::string info = read_file(f.trash / "info" / record);
    EXPECT_EQ(
        info.rfind("[Trash Info]\nPath=" + (f.work / "Client").string() + "/a%20b.pdf\nDeletionDate=", 0), 0u)
        << info;
  }
  EXPECT_EQ(fs::status(f.trash).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(FreedesktopTrash, ChecksEveryItemBeforeMovingAny) {
  Fixture f;
  write_file(f.work / "a.pdf", "a");
  const std::string text = test::failure_of([&] {
    move_to_trash({f.item(f.work / "a.pdf"), f.item(f.work / "gone.pdf")});
  });
  EXPECT_NE(text.find((f.work / "gone.pdf").string()), std::string::npos) << text;
  EXPECT_EQ(read_file(f.work / "a.pdf"), "a");
}

// The item goes from the directory that was held, even after that directory's path came to name a link
// to somewhere else.
TEST(FreedesktopTrash, ActsThroughTheHeldDirectory) {
  Fixture f;
  write_file(f.work / "Client" / "a.pdf", "inside");
  write_file(f.dir.path() / "Outside" / "a.pdf", "outside");
  const TrashItem item = f.item(f.work / "Client" / "a.pdf");
  fs::rename(f.work / "Client", f.work / "Moved");
  fs::create_directory_symlink(f.dir.path() / "Outside", f.work / "Client");
  move_to_trash({item});
  EXPECT_EQ(read_file(f.dir.path() / "Outside" / "a.pdf"), "outside");
  EXPECT_FALSE(fs::exists(f.work / "Moved" / "a.pdf"));
  EXPECT_EQ(read_file(f.trash / "files" / "a.pdf"), "inside");
}

}  // namespace
}  // namespace durnavel::shell
