#include "window/launch_reason.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "window/relaunch_marker.hpp"

namespace durnavel::window {
namespace {

constexpr std::int64_t kNow = 1'740'821'400;  // 2025-03-01 09:30:00 UTC

std::string marker(bool visible, std::int64_t at) {
  return relaunch_marker_text(visible, static_cast<std::uint64_t>(at));
}

struct Case {
  const char* name;
  std::optional<std::string> marker;
  std::vector<std::string> args;
  LaunchReason expected;
};

TEST(LaunchReason, DecidedByFreshMarkerThenArguments) {
  const std::vector<std::string> none{"/usr/bin/durnavel-sync"};
  const std::vector<std::string> minimized{"/usr/bin/durnavel-sync", "--minimized"};
  const auto manual = LaunchReason::manual();
  const auto autostart = LaunchReason::autostart();
  const Case cases[] = {
      {"no marker, no arguments", std::nullopt, none, manual},
      {"--minimized", std::nullopt, minimized, autostart},
      {"--minimized as the program path", std::nullopt, {"--minimized"}, autostart},
      {"other letter case", std::nullopt, {"x", "--Minimized"}, manual},
      {"not the whole argument", std::nullopt, {"x", "--minimized=1"}, manual},
      {"fresh marker, window was visible", marker(true, kNow - 5), none, LaunchReason::after_update(true)},
      {"fresh marker wins over --minimized", marker(false, kNow - 30), minimized,
       LaunchReason::after_update(false)},
      {"fresh marker says visible over --minimized", marker(true, kNow - 30), minimized,
       LaunchReason::after_update(true)},
      {"600 s old is fresh", marker(true, kNow - 600), minimized, LaunchReason::after_update(true)},
      {"601 s old is stale", marker(true, kNow - 601), minimized, autostart},
      {"601 s old, no arguments", marker(false, kNow - 601), none, manual},
      {"from the future is fresh", marker(true, kNow + 10), none, LaunchReason::after_update(true)},
      {"far future is fresh too", marker(false, kNow + 100000), none, LaunchReason::after_update(false)},
      {"any key order, spaces and extra keys", " { \"at\" : 1740821390 , \"x\": [1], \"visible\": true }\n",
       none, LaunchReason::after_update(true)},
      {"at as text", R"({"visible":true,"at":"1740821400"})", none, manual},
      {"at negative", R"({"visible":true,"at":-1})", minimized, autostart},
      {"at fractional", R"({"visible":true,"at":1740821399.5})", none, manual},
      {"at as a float with no fraction", R"({"visible":true,"at":1740821400.0})", none, manual},
      {"at beyond 64 bits", R"({"visible":true,"at":184467440737095516150})", none, manual},
      {"at missing", R"({"visible":true})", none, manual},
      {"visible as 1", R"({"visible":1,"at":1740821400})", none, manual},
      {"visible missing", R"({"at":1740821400})", minimized, autostart},
      {"visible null", R"({"visible":null,"at":1740821400})", none, manual},
      {"not JSON", "garbage{", none, manual},
      {"empty file", "", minimized, autostart},
      {"a JSON array", R"([true, 1740821400])", none, manual},
      {"truncated", R"({"visible":true,"at":17408)", none, manual},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_launch_reason(c.marker, kNow, c.args), c.expected) << c.name;
  }
}

TEST(LaunchReason, ClockBeforeTheEpochIgnoresTheMarker) {
  EXPECT_EQ(decide_launch_reason(marker(true, 0), std::nullopt, {"x"}), LaunchReason::manual());
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point{} - std::chrono::seconds(1)), std::nullopt);
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1999)), 1);
}

TEST(LaunchReason, DescribedAsTheStartUpLineShowsIt) {
  EXPECT_EQ(describe(LaunchReason::manual()), "Manual");
  EXPECT_EQ(describe(LaunchReason::autostart()), "Autostart");
  EXPECT_EQ(describe(LaunchReason::after_update(true)), "AfterUpdate { visible: true }");
  EXPECT_EQ(describe(LaunchReason::after_update(false)), "AfterUpdate { visible: false }");
}

const auto kNowPoint = std::chrono::system_clock::time_point{} + std::chrono::seconds(kNow);

void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

TEST(ReadLaunchReason, AReadableMarkerIsConsumedWhateverItHolds) {
  test::TempDir dir;
  const auto file = dir.path() / "relaunch.json";
  const std::pair<std::string, LaunchReason> markers[] = {
      {marker(false, kNow - 30), LaunchReason::after_update(false)},
      {marker(true, kNow - 601), LaunchReason::autostart()},
      {"not json", LaunchReason::autostart()},
  };
  for (const auto& [text, expected] : markers) {
    write(file, text);
    EXPECT_EQ(read_launch_reason(dir.path(), {"x", "--minimized"}, kNowPoint), expected) << text;
    EXPECT_FALSE(std::filesystem::exists(file)) << text;
  }
  // Consumed: the next start is decided by its arguments.
  EXPECT_EQ(read_launch_reason(dir.path(), {"x"}, kNowPoint), LaunchReason::manual());
}

TEST(ReadLaunchReason, AnUnreadableMarkerIsLeftAlone) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "relaunch.json");
  EXPECT_EQ(read_launch_reason(dir.path(), {"x", "--minimized"}, kNowPoint), LaunchReason::autostart());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "relaunch.json"));
  // No data folder yet (first start on a computer).
  EXPECT_EQ(read_launch_reason(dir.path() / "missing", {"x"}, kNowPoint), LaunchReason::manual());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace durnavel::window
