// A folder of the companies folder swapped for a link to an outside folder, over and over, while moves,
// imports, deletes and listings run through it: none of them may act on the outside folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "base/failure.hpp"
#include "browse/file_import.hpp"
#include "browse/folder_listing.hpp"
#include "browse/move_plan.hpp"
#include "browse/synced_item_actions.hpp"
#include "shell/freedesktop_trash.hpp"
#include "support/engine_stand_in.hpp"
#include "support/files.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::browse {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The desktop with the real freedesktop trash; opening is not part of this test.
struct TrashingDesktop : shell::Desktop {
  void open(const std::string&) override {}
  void reveal(const fs::path&) override {}
  void trash(const std::vector<shell::TrashItem>& items) override { shell::move_to_trash(items); }
};

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

// Runs `operation` `times` times, counting the calls that were refused.
template <typename Operation>
int refusals(int times, Operation operation) {
  int refused = 0;
  for (int i = 0; i < times; ++i) {
    try {
      operation();
    } catch (const Failure&) {
      ++refused;
    }
  }
  return refused;
}

TEST(DirectorySwapRace, NothingOutsideIsTouched) {
  test::TempDir dir;
  const fs::path root = dir.path() / "Sync";
  const fs::path sub = root / "Client" / "Sub";
  const fs::path outside = dir.path() / "Outside";
  // The outside folder holds the names the operations use, so any escape would find something to act on.
  for (const char* name : {"src.pdf", "in.pdf", "outside-only.pdf"}) write_file(outside / name, "outside");
  write_file(sub / "src.pdf", "inside");
  write_file(root / "Client" / "mv.pdf", "inside");
  write_file(dir.path() / "Drop" / "in.pdf", "dropped");
  const auto before = snapshot(outside);
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);  // the trash lives in this test's folder

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const fs::path parked = root / "Client" / "Sub.real";
    while (!stop) {
      fs::rename(sub, parked);
      fs::create_directory_symlink(outside, sub);
      std::this_thread::yield();
      fs::remove(sub);
      fs::rename(parked, sub);
      std::this_thread::yield();
    }
  });

  constexpr int kRounds = 4000;
  std::atomic<int> refused_moves{0};
  std::atomic<int> refused_lists{0};
  std::thread mover([&] {
    refused_moves = refusals(kRounds, [&] {
      for (const auto& move : std::vector<PlannedMove>{{"/Client/mv.pdf", "/Client/Sub/mv.pdf"},
                                                       {"/Client/Sub/mv.pdf", "/Client/mv.pdf"},
                                                       {"/Client/Sub/src.pdf", "/Client/src.pdf"},
                                                       {"/Client/src.pdf", "/Client/Sub/src.pdf"}}) {
        try {
          apply_moves(root, {move});
        } catch (const Failure&) {
          if (move.from == "/Client/src.pdf") throw;  // one refusal counted per round
        }
      }
    });
  });
  std::thread lister([&] {
    test::EngineStandIn engine;  // answers nothing: every state stays unknown
    const syncthing::FolderRef folder{"companies", root.string(), std::nullopt};
    refused_lists = refusals(kRounds, [&] {
      for (const auto& entry : test::run_task(list_folder(engine.get(), engine.get_text(), folder,
                                                          "/Client/Sub", {FileSyncState::Kind::Uploading}))) {
        EXPECT_NE(entry.name, "outside-only.pdf") << "listed the outside folder";
      }
    });
  });
  TrashingDesktop desktop;
  const std::optional<std::string> folder_path = root.string();
  const int refused_imports = refusals(kRounds, [&] {
    for (const auto& name : import_into(root, "/Client/Sub", {(dir.path() / "Drop" / "in.pdf").string()})) {
      delete_synced_files(desktop, folder_path, {"/Client/Sub/" + name});
    }
  });
  mover.join();
  lister.join();
  stop = true;
  swapper.join();

  EXPECT_EQ(snapshot(outside), before);
  EXPECT_FALSE(fs::exists(dir.path() / "Outside" / "mv.pdf"));
  // The swap really raced each kind of operation: some calls met the link and were refused.
  EXPECT_GT(refused_moves, 0);
  EXPECT_GT(refused_lists, 0);
  EXPECT_GT(refused_imports, 0);
  // And some got through: the file that goes back and forth is still inside, once.
  EXPECT_EQ(fs::exists(root / "Client" / "mv.pdf") + fs::exists(sub / "mv.pdf"), 1);
  EXPECT_LT(refused_imports, kRounds);
}

}  // namespace
}  // namespace durnavel::browse
