// The companies folder set up again or moved, against the real syncthing: in the same place the engine keeps
// its index, so files nobody touched keep their versions; moved with its content, it keeps the index too and
// runs again only if it ran; in another place it starts afresh, so the files of the old place are not
// recorded as deleted (which the office would have carried out everywhere). The engine's version counter
// counts whole seconds: an index rebuilt within the same second would give the same version, so every check
// of a kept version first waits past the second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/failure.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/engine_config.hpp"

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
  harness.run(set_folder_path(*manager, harness.runtime, kFolder, first.string() + "/."));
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
    harness.run(set_folder_path(*manager, harness.runtime, kFolder, next.string()));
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
