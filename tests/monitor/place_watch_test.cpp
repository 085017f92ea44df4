// The folder's place watched from the folder above it: a change of the folder's own entry starts a refresh
// at once; anything else there does not.
#include "monitor/place_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/runtime.hpp"
#include "support/syncthing_harness.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::monitor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PlaceWatch, AChangeOfTheFoldersOwnEntryIsToldAndNothingElse) {
  test::TempDir dir;
  const auto place = dir.path() / "EMPRESES";
  fs::create_directories(place);
  Runtime runtime{1, 1};
  std::atomic<int> told{0};
  auto watch = PlaceWatch::start(runtime.executor(), [&] { ++told; });
  watch->watch(place.string());
  const auto told_once_more = [&](int before) { return test::eventually([&] { return told > before; }, 5s); };
  // Nothing of the folder's own entry: a refresh would be for nothing.
  const auto not_told = [&](int before) {
    std::this_thread::sleep_for(300ms);
    return told == before;
  };

  fs::create_directories(dir.path() / "Altres");
  std::ofstream(dir.path() / "nota.txt") << "x";
  std::ofstream(place / "dins.txt") << "x";
  EXPECT_TRUE(not_told(0));

  const struct {
    const char* what;
    std::function<void()> act;
  } changes[] = {
      {"renamed away", [&] { fs::rename(place, dir.path() / "away"); }},
      {"another made in its place", [&] { fs::create_directories(place / ".stfolder"); }},
      {"removed", [&] { fs::remove_all(place); }},
      {"another renamed into its place", [&] { fs::rename(dir.path() / "away", place); }},
  };
  for (const auto& change : changes) {
    const int before = told;
    change.act();
    EXPECT_TRUE(told_once_more(before)) << change.what;
  }

  // Moved to another place: the old one is no longer watched.
  fs::create_directories(dir.path() / "Nova" / "EMPRESES");
  watch->watch((dir.path() / "Nova" / "EMPRESES").string());
  int before = told;
  fs::rename(place, dir.path() / "old");
  EXPECT_TRUE(not_told(before));
  fs::rename(dir.path() / "Nova" / "EMPRESES", dir.path() / "Nova" / "gone");
  EXPECT_TRUE(told_once_more(before));

  watch->stop();
  before = told;
  fs::rename(dir.path() / "Nova" / "gone", dir.path() / "Nova" / "EMPRESES");
  EXPECT_TRUE(not_told(before));
  runtime.stop();
}

}  // namespace
}  // namespace durnavel::monitor
