#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/log_file.hpp"
#include "base/log_line.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::log {
namespace {

using namespace std::chrono;

TEST(LogLine, FormIsUtcWithTargetAndLevel) {
  // 1 March 2025, 09:30:00 UTC, whatever the machine's time zone.
  setenv("TZ", "America/New_York", 1);
  tzset();
  const auto when = sys_days{year{2025} / 3 / 1} + hours{9} + minutes{30} + milliseconds{999};
  EXPECT_EQ(format_line(when, "durnavel_sync_lib", Level::Info, "launch: Manual"),
            "[2025-03-01][09:30:00][durnavel_sync_lib][INFO] launch: Manual\n");
  EXPECT_EQ(format_line(when, "durnavel_sync_lib::window", Level::Warn, "x"),
            "[2025-03-01][09:30:00][durnavel_sync_lib::window][WARN] x\n");
  EXPECT_EQ(format_line(when, "t", Level::Error, "a\r\nb"), "[2025-03-01][09:30:00][t][ERROR] a\\r\\nb\n");
}

TEST(LogLine, DebugAndTraceAreDropped) {
  EXPECT_TRUE(enabled(Level::Error));
  EXPECT_TRUE(enabled(Level::Warn));
  EXPECT_TRUE(enabled(Level::Info));
  EXPECT_FALSE(enabled(Level::Debug));
  EXPECT_FALSE(enabled(Level::Trace));
}

std::uintmax_t size_of(const std::filesystem::path& p) { return std::filesystem::file_size(p); }

void fill(const std::filesystem::path& p, std::size_t bytes) {
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

TEST(LogFile, FileAtTheLimitIsStartedEmptyOnOpen) {
  test::TempDir dir;
  const auto path = dir.path() / "logs" / "Durnavel Sync.log";
  std::filesystem::create_directories(path.parent_path());
  fill(path, kFileLimitBytes);
  LogFile file(path);
  EXPECT_EQ(size_of(path), 0u);
}

TEST(LogFile, FileJustBelowTheLimitIsContinuedThenRestartedBeforeTheRecordThatPassesIt) {
  test::TempDir dir;
  const auto path = dir.path() / "Durnavel Sync.log";
  fill(path, kFileLimitBytes - 1);
  LogFile file(path);
  EXPECT_EQ(size_of(path), kFileLimitBytes - 1);
  file.append("y");  // exactly the limit: still fits
  EXPECT_EQ(size_of(path), kFileLimitBytes);
  file.append("zz\n");
  EXPECT_EQ(size_of(path), 3u);
}

TEST(LogFile, OversizedRecordIsWrittenWholeToAnEmptyFileAndTheNextStartsAgain) {
  test::TempDir dir;
  const auto path = dir.path() / "a.log";
  LogFile file(path);
  file.append(std::string(kFileLimitBytes + 10, 'q'));
  EXPECT_EQ(size_of(path), kFileLimitBytes + 10);
  file.append("next\n");
  EXPECT_EQ(size_of(path), 5u);
}

TEST(LogFile, FileAndFolderArePrivate) {
  test::TempDir dir;
  const auto path = dir.path() / "logs" / "a.log";
  LogFile file(path);
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(path).permissions() & perms::all, perms::owner_read | perms::owner_write);
  EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions() & perms::all, perms::owner_all);
}

}  // namespace
}  // namespace durnavel::log
