#include "window/page_log.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace durnavel::window {
namespace {

TEST(UiLog, OnlyExactErrorAndWarnKeepTheirLevel) {
  const std::pair<const char*, log::Level> cases[] = {
      {"error", log::Level::Error}, {"warn", log::Level::Warn},    {"info", log::Level::Info},
      {"debug", log::Level::Info},  {"Warn", log::Level::Info},    {"Error", log::Level::Info},
      {"", log::Level::Info},       {"warning", log::Level::Info},
  };
  for (const auto& [level, expected] : cases) EXPECT_EQ(ui_log_level(level), expected) << level;
}

TEST(UiLog, KeepsTheFirst2000CharactersNotBytes) {
  EXPECT_EQ(first_chars(std::string(2500, 'a'), 2000), std::string(2000, 'a'));
  EXPECT_EQ(first_chars("short", 2000), "short");
  std::string four_byte;
  for (int i = 0; i < 2000; ++i) four_byte += "\xF0\x9F\x98\x80";
  EXPECT_EQ(first_chars(four_byte, 2000), four_byte);
  EXPECT_EQ(first_chars(four_byte + "\xC3\xA0", 2000), four_byte);
  EXPECT_EQ(first_chars("a\xC3\xA0"
                        "b",
                        2),
            "a\xC3\xA0");
}

TEST(UiLog, EachCallIsOneRecordUnderTheWindowTarget) {
  test::LogCapture capture;
  ui_log("Warn", "page said hi");
  ui_log("error", "boom\r\nat line 3\nforged [durnavel_sync_lib][ERROR] line");
  ui_log("warn", "");
  ui_log("info", std::string(2500, 'x'));
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("][durnavel_sync_lib::window][INFO] webview: page said hi"), std::string::npos);
  EXPECT_NE(lines[1].find("][durnavel_sync_lib::window][ERROR] webview: boom\\r\\nat line 3\\nforged"),
            std::string::npos);
  EXPECT_TRUE(lines[2].ends_with("][durnavel_sync_lib::window][WARN] webview: "));
  EXPECT_TRUE(lines[3].ends_with("] webview: " + std::string(2000, 'x')));
}

}  // namespace
}  // namespace durnavel::window
