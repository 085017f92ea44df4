#include "shell/window_geometry.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::shell {
namespace {

const WindowGeometry kSaved{1200, 760, 50, 40, 60, 70, true, true, true, false};

using test::read_file;

TEST(WindowGeometryFile, RoundTripsWithTheFixedKeyOrderAndKeepsOtherWindows) {
  test::TempDir dir;
  const auto data = dir.path() / "not-yet-created";
  save_window_geometry(data, "other", {800, 600, -10, 5, -10, 5, false, false, false, true});
  save_window_geometry(data, "main", kSaved);

  const auto saved = load_saved_geometry(data);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved.at("main"), kSaved);
  EXPECT_EQ(saved.at("other").x, -10);
  EXPECT_TRUE(saved.at("other").fullscreen);

  const auto text = read_file(data / ".window-state.json");
  EXPECT_NE(
      text.find("  \"main\": {\n    \"width\": 1200,\n    \"height\": 760,\n    \"x\": 50,\n    \"y\": 40,\n"
                "    \"prev_x\": 60,\n    \"prev_y\": 70,\n    \"maximized\": true,\n    \"visible\": true,\n"
                "    \"decorated\": true,\n    \"fullscreen\": false\n  }"),
      std::string::npos)
      << text;
  // Nothing but the file itself is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data), {}), 1);
}

TEST(WindowGeometryFile, CorruptOrPartialContentCountsAsNothingSaved) {
  const std::string whole = geometry_file_text({{"main", kSaved}});
  const std::string cases[] = {
      "", "not json", whole.substr(0, whole.size() / 2),  // cut short by a crash while writing
      "[1, 2]", R"({"main": 5})",
      R"({"main": {"width": 100}})",                                                         // fields missing
      R"({"main": {"width": -1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": false, "decorated": true, "fullscreen": false}})",  // negative size
      R"({"main": {"width": 1, "height": 1, "x": 0.5, "y": 0, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": false, "decorated": true, "fullscreen": false}})",  // fractional
                                                                                             // place
      R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
          "maximized": 0, "visible": false, "decorated": true, "fullscreen": false}})",  // number for a flag
      R"({"main": {"width": 1, "height": 1, "x": 99999999999, "y": 0, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": false, "decorated": true, "fullscreen": false}})",  // beyond int
  };
  for (const auto& text : cases) EXPECT_TRUE(parse_geometry_file(text).empty()) << text;
  EXPECT_EQ(parse_geometry_file(whole).at("main"), kSaved);
}

TEST(WindowGeometryFile, MissingOrUnreadableFileCountsAsNothingSaved) {
  test::TempDir dir;
  EXPECT_TRUE(load_saved_geometry(dir.path()).empty());
  std::filesystem::create_directory(dir.path() / ".window-state.json");
  EXPECT_TRUE(load_saved_geometry(dir.path()).empty());
}

TEST(WindowGeometryFile, AFailedWriteFailsCleanlyWithoutLeavingATemporaryFile) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / ".window-state.json" / "in-the-way");
  EXPECT_THROW(save_window_geometry(dir.path(), "main", kSaved), std::exception);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WindowPlacement, SavedPlaceIsUsedOnlyWhereAMonitorShowsEnoughOfIt) {
  const std::vector<Rect> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  auto at = [](int x, int y, unsigned w = 800, unsigned h = 600) {
    WindowGeometry g = kSaved;
    g.prev_x = x;
    g.prev_y = y;
    g.x = 0;  // where a maximised window sat; not what is restored
    g.y = 0;
    g.width = w;
    g.height = h;
    return g;
  };
  struct Case {
    const char* name;
    WindowGeometry geometry;
    bool usable;
  };
  const Case cases[] = {
      {"inside the first monitor", at(100, 100), true},
      {"on the second monitor", at(2500, 300), true},
      {"across both", at(1700, 100), true},
      {"right of every monitor", at(3300, 100), false},
      {"on a monitor that was unplugged", at(-1600, 200), false},
      {"below every monitor", at(100, 1100), false},
      {"only a sliver on screen", at(1900 + 1280 - 10, 100), false},
      {"64 x 32 pixels on screen", at(3200 - 64, 1024 - 32), true},
      {"63 pixels on screen", at(3200 - 63, 100), false},
      {"a tiny window wholly on screen", at(10, 10, 20, 20), true},
      {"zero size", at(10, 10, 0, 600), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usable_geometry(c.geometry, monitors).has_value(), c.usable) << c.name;
  }
  EXPECT_FALSE(usable_geometry(std::nullopt, monitors));
  EXPECT_FALSE(usable_geometry(at(0, 0), {}));
}

}  // namespace
}  // namespace durnavel::shell
