// The companies folder moved by the program while the user keeps working, against the real syncthing: a
// writer saving through the whole move onto another disk loses nothing and is told what stayed, a document
// deleted at the old place once carried is deleted for the engine too, and what a move that lost its record
// left under a temporary name never reaches the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "base/failure.hpp"
#include "base/percent_encode.hpp"
#include "support/files.hpp"
#include "support/move_fixture.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/engine_config.hpp"
#include "syncthing/location_change.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kFolder = "empreses";

// The engine's own record of `file` once the folder is idle; null when it has none.
Json engine_record(test::EngineHarness& harness, SyncthingManager& manager, const std::string& file) {
  EXPECT_TRUE(test::eventually([&] {
    const Json status =
        harness.run(manager.request(Method::Get, std::string("/rest/db/status?folder=") + kFolder));
    return status.value("state", "") == "idle";
  }));
  try {
    return harness
        .run(manager.request(
            Method::Get, std::string("/rest/db/file?folder=") + kFolder + "&file=" + percent_encode(file)))
        .at("local");
  } catch (const Failure& failure) {
    if (failure.kind() == FailureKind::NotFound) return nullptr;
    throw;
  }
}

struct Office {
  test::EngineHarness harness;
  std::shared_ptr<SyncthingManager> manager = harness.manager();
  test::OtherDisk other;
  fs::path folder;

  Office() {
    harness.run(manager->ensure_running(harness.runtime));
    const std::string me = harness.run(my_id(*manager));
    folder = test::companies(harness.root());
    test::write_file(folder / ".stignore", "*.bak\n");  // nothing that would hide a move's temporary name
    for (int client = 0; client < 10; ++client)
      for (int i = 0; i < 30; ++i)
        test::write_file(
            folder / ("Client " + std::to_string(client)) / ("doc " + std::to_string(i) + ".pdf"),
            std::string(8 << 10, char('a' + client)));
    harness.run(upsert_folder(*manager, kFolder, "EMPRESES", folder.string(), me));
    EXPECT_TRUE(engine_record(harness, *manager, "Client 9/doc 29.pdf").is_object());
  }
};

TEST(LocationChangeEngine, AWriterSavingThroughTheWholeMoveLosesNothingAndADeletionReachesTheEngine) {
  Office office;
  ASSERT_FALSE(office.other.path.empty());
  auto& harness = office.harness;
  const auto from = office.folder;
  const auto to = office.other.path / "NOU";
  std::map<std::string, std::string> saved;
  std::atomic<bool> moved{false};
  std::thread writer([&] {
    for (int i = 0; !moved; ++i) {
      const std::string name =
          (i % 2 ? "Client Nou/" : "Client 3/") + ("desat " + std::to_string(i) + ".txt");
      fs::create_directories(from / "Client Nou");
      std::ofstream out(from / name, std::ios::binary);
      out << "document " << i;
      out.close();
      if (out) saved[name] = "document " + std::to_string(i);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  // Once every file has arrived, the user deletes one at the old place.
  LocationProgress progress;
  progress.moving = [&](const MoveCount& count) {
    if (count.total > 0 && count.done == count.total) fs::remove(from / "Client 5" / "doc 7.pdf");
  };
  FinishReport report;
  try {
    report =
        harness.run(change_folder_location(*office.manager, harness.runtime, kFolder, to.string(), progress));
  } catch (...) {
    moved = true;
    writer.join();
    throw;
  }
  moved = true;
  writer.join();

  std::size_t lost = 0;
  for (const auto& [name, content] : saved) {
    const bool there = (fs::exists(to / name) && test::read_file(to / name) == content) ||
                       (fs::exists(from / name) && test::read_file(from / name) == content);
    if (!there) ++lost;
  }
  EXPECT_EQ(lost, 0u) << "of " << saved.size() << " saved";
  EXPECT_GT(report.carried, 0u);
  std::size_t left = 0;
  for (const auto& [path, entry] : test::tree(from))
    if (entry.first != "/" && path != ".stignore") ++left;
  EXPECT_LE(report.kept, left) << "what the move says stayed is there";
  EXPECT_FALSE(fs::exists(to / "Client 5" / "doc 7.pdf"));
  EXPECT_TRUE(fs::exists(to / "Client 5" / "doc 8.pdf"));

  const Json deleted = engine_record(harness, *office.manager, "Client 5/doc 7.pdf");
  ASSERT_TRUE(deleted.is_object());
  EXPECT_EQ(deleted.value("deleted", false), true) << "the office hears of the deletion";
  EXPECT_EQ(engine_record(harness, *office.manager, "Client 5/doc 8.pdf").value("deleted", true), false);
  EXPECT_EQ(
      harness.run(office.manager->request(Method::Get, std::string("/rest/db/status?folder=") + kFolder))
          .at("localDeleted"),
      1);
}

// A move killed while it copied, and its record lost (an older version, a record that could not be kept):
// neither place holds the marker, so choosing the new place again starts the folder afresh there. Half a
// client folder under the move's temporary name is cleared first and never reaches the engine.
TEST(LocationChangeEngine, AMovesTemporaryFolderNeverReachesTheEngine) {
  Office office;
  ASSERT_FALSE(office.other.path.empty());
  auto& harness = office.harness;
  const auto to = office.other.path / "NOU";
  test::write_file(to / "Client 0" / "doc 0.pdf",
                   std::string(8 << 10, 'a'));  // carried whole before the kill
  test::write_file(to / ".syncthing.Client 1.tmp" / "doc 0.pdf", std::string(8 << 10, 'b'));
  fs::remove_all(office.folder / ".stfolder");
  harness.run(change_folder_location(*office.manager, harness.runtime, kFolder, to.string()));
  EXPECT_FALSE(fs::exists(to / ".syncthing.Client 1.tmp"));
  harness.run(set_folder_paused(*office.manager, kFolder, false));
  ASSERT_TRUE(test::eventually(
      [&] { return engine_record(harness, *office.manager, "Client 0/doc 0.pdf").is_object(); }));
  EXPECT_EQ(engine_record(harness, *office.manager, ".syncthing.Client 1.tmp/doc 0.pdf"), nullptr);
  EXPECT_EQ(engine_record(harness, *office.manager, ".syncthing.Client 1.tmp"), nullptr);
}

}  // namespace
}  // namespace durnavel::syncthing
