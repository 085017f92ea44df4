// The companies folder set up again against the real syncthing: in the same place the engine keeps its
// index, so files nobody touched keep their versions; in another place it starts afresh, so the files of
// the old place are not recorded as deleted (which the office would have carried out everywhere).
#include <gtest/gtest.h>

#include <chrono>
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

  // Set up again in the same place, written with a trailing "/": the file keeps its version.
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", first.string() + "/", me));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const Json again = record_of_a(harness, *manager);
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(again.at("version"), before.at("version"));
  EXPECT_EQ(
      harness.run(manager->request(Method::Get, std::string("/rest/config/folders/") + kFolder)).at("paused"),
      false);

  // Set up in a new, empty place: the engine holds no record of the old place's file, deleted or not.
  const auto second = harness.root() / "Nova";
  std::filesystem::create_directories(second);
  harness.run(upsert_folder(*manager, kFolder, "EMPRESES", second.string(), me));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(record_of_a(harness, *manager), nullptr);
  EXPECT_TRUE(std::filesystem::exists(first / "a.txt"));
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
