// The trial of a new version as tables: the record as written and as taken, each start, each clean end.
#include "autoupdate/update_trial.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>

#include "autoupdate/update_trial_file.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::autoupdate {
namespace {

using namespace std::chrono_literals;

TrialRecord with_starts(int starts) { return TrialRecord{"0.11.2", "0.11.1", starts}; }

TEST(UpdateTrial, EachStartIsCountedUntilTooManyFailedAndThenThePreviousVersionRuns) {
  const struct {
    const char* name;
    std::optional<TrialRecord> record;
    std::string running;
    std::string current;
    std::string rolled_back;
    StartOutcome expected;
  } cases[] = {
      {"no trial", std::nullopt, "0.11.2", "0.11.2", "", {StartStep::Run, std::nullopt}},
      {"first start after the update",
       with_starts(0),
       "0.11.2",
       "0.11.2",
       "",
       {StartStep::RunOnTrial, with_starts(1)}},
      {"one failed start", with_starts(1), "0.11.2", "0.11.2", "", {StartStep::RunOnTrial, with_starts(2)}},
      {"last start allowed",
       with_starts(kFailedStartsBeforeRollBack - 1),
       "0.11.2",
       "0.11.2",
       "",
       {StartStep::RunOnTrial, with_starts(kFailedStartsBeforeRollBack)}},
      {"too many failed starts",
       with_starts(kFailedStartsBeforeRollBack),
       "0.11.2",
       "0.11.2",
       "",
       {StartStep::RollBack, std::nullopt}},
      {"the previous version runs (a roll-back cut short)",
       with_starts(2),
       "0.11.1",
       "0.11.2",
       "",
       {StartStep::Run, std::nullopt}},
      {"another version runs", with_starts(2), "0.11.0", "0.11.2", "", {StartStep::Run, with_starts(2)}},
      {"a start that raced the roll-back of its version",
       std::nullopt,
       "0.11.2",
       "0.11.1",
       "0.11.2",
       {StartStep::HandOver, std::nullopt}},
      {"a rolled-back version installed again by hand",
       std::nullopt,
       "0.11.2",
       "0.11.2",
       "0.11.2",
       {StartStep::Run, std::nullopt}},
      {"an older rolled-back version",
       std::nullopt,
       "0.11.1",
       "0.11.1",
       "0.11.0",
       {StartStep::Run, std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto outcome = decide_start(c.record, c.running, c.current, c.rolled_back);
    EXPECT_EQ(outcome.step, c.expected.step) << c.name;
    EXPECT_EQ(outcome.record, c.expected.record) << c.name;
  }
}

TEST(UpdateTrial, OnlyAPlainInstalledVersionAndABoundedCountAreTakenFromTheRecord) {
  const std::vector<std::string> installed = {"0.11.1", "0.11.2", "0.9.0"};
  const struct {
    const char* text;
    std::optional<TrialRecord> taken;
    bool faulty;
  } cases[] = {
      {R"({"version":"0.11.2","previous":"0.11.1","starts":2})", with_starts(2), false},
      {R"({"version":"0.11.2","previous":"0.9.0","starts":0})", TrialRecord{"0.11.2", "0.9.0", 0}, false},
      // Never a path: the newest installed version older than the one on trial is gone back to instead.
      {R"({"version":"0.11.2","previous":"../../x","starts":1})", with_starts(1), true},
      {R"({"version":"0.11.2","previous":"/tmp/x","starts":1})", with_starts(1), true},
      {R"({"version":"0.11.2","previous":"versions/0.11.1","starts":1})", with_starts(1), true},
      {R"({"version":"0.11.2","previous":"0.11.0","starts":1})", with_starts(1), true},  // not installed
      {R"({"version":"0.11.2","previous":"0.11.2","starts":1})", with_starts(1), true},  // not older
      {R"({"version":"../0.11.2","previous":"0.11.1","starts":1})", with_starts(1), true},
      // Counts held within their bounds: never wrapped, never below zero.
      {R"({"version":"0.11.2","previous":"0.11.1","starts":4294967299})", with_starts(3), true},
      {R"({"version":"0.11.2","previous":"0.11.1","starts":4294967298})", with_starts(3), true},
      {R"({"version":"0.11.2","previous":"0.11.1","starts":1e300})", with_starts(3), true},
      {R"({"version":"0.11.2","previous":"0.11.1","starts":-1})", with_starts(0), true},
      {R"({"version":"0.11.2","previous":"0.11.1","starts":-4294967295})", with_starts(0), true},
      {R"({"version":"0.11.2","previous":"0.11.1","starts":1.5})", with_starts(1), true},
      {R"({"version":"0.11.2","previous":"0.11.1","starts":"2"})", with_starts(0), true},
      // A corrupt record keeps the newest version on trial rather than taking it as confirmed.
      {"", with_starts(0), true},
      {"{", with_starts(0), true},
      {"[1]", with_starts(0), true},
      {R"({"version":"0.11.2","previous":"0.11.1"})", with_starts(0), true},
  };
  for (const auto& c : cases) {
    const auto check = check_trial_record(std::string(c.text), installed, "0.11.2");
    EXPECT_EQ(check.record, c.taken) << c.text;
    EXPECT_EQ(!check.faults.empty(), c.faulty) << c.text;
  }
  EXPECT_EQ(check_trial_record(std::nullopt, installed, "0.11.2").record, std::nullopt) << "no record";
  const auto alone =
      check_trial_record(R"({"version":"0.11.2","previous":"../x","starts":1})", {"0.11.2"}, "0.11.2");
  EXPECT_EQ(alone.record, std::nullopt) << "with nothing to go back to, the version is all there is";
  EXPECT_FALSE(alone.faults.empty());
}

// A record that names no version judges the version that starts, never a folder left over beside it.
TEST(UpdateTrial, AFaultyRecordIsTakenAgainstCurrent) {
  const struct {
    const char* name;
    std::vector<std::string> installed;
    std::string current;
    std::optional<TrialRecord> taken;
  } cases[] = {
      {"a newer version left over", {"0.11.1", "0.11.2", "0.12.0"}, "0.11.2", with_starts(0)},
      {"an older current", {"0.9.0", "0.11.1", "0.11.2"}, "0.11.1", TrialRecord{"0.11.1", "0.9.0", 0}},
      {"current the oldest: nothing to go back to", {"0.11.1", "0.11.2"}, "0.11.1", std::nullopt},
      {"current not installed", {"0.11.1", "0.11.2"}, "0.11.3", std::nullopt},
      {"no current", {"0.11.1", "0.11.2"}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto check = check_trial_record(std::string("{"), c.installed, c.current);
    EXPECT_EQ(check.record, c.taken) << c.name;
    EXPECT_FALSE(check.faults.empty()) << c.name;
  }
  EXPECT_EQ(check_trial_record(R"({"version":"0.12.0","previous":"0.11.1","starts":2})",
                               {"0.11.1", "0.11.2", "0.12.0"}, "0.11.2")
                .record,
            (TrialRecord{"0.12.0", "0.11.1", 2}))
      << "a sound record names its version itself";
}

TEST(UpdateTrial, AKeptVersionEndsOnlyTheTrialOfTheRunningVersion) {
  const auto record = with_starts(2);
  EXPECT_EQ(after_confirmation(record, "0.11.2"), std::nullopt);
  EXPECT_EQ(after_confirmation(record, "0.11.1"), record);
  EXPECT_EQ(after_confirmation(std::nullopt, "0.11.2"), std::nullopt);
}

TEST(UpdateTrial, AStartEndedByRequestBeforeItCouldProveItselfDoesNotCount) {
  const struct {
    const char* name;
    std::optional<TrialRecord> record;
    std::string running;
    bool proven;
    std::chrono::seconds ran;
    std::optional<TrialRecord> expected;
  } cases[] = {
      {"quit at 10 s", with_starts(2), "0.11.2", false, 10s, with_starts(1)},
      {"quit at the end of the grace", with_starts(1), "0.11.2", false, kConfirmAfter + kProofGrace - 1s,
       with_starts(0)},
      {"quit after the page had its chance", with_starts(1), "0.11.2", false, kConfirmAfter + kProofGrace,
       with_starts(1)},
      {"quit after the proof", with_starts(1), "0.11.2", true, 70s, std::nullopt},
      {"a count already at zero", with_starts(0), "0.11.2", false, 5s, with_starts(0)},
      {"another version's trial", with_starts(2), "0.11.1", false, 5s, with_starts(2)},
      {"no trial", std::nullopt, "0.11.2", true, 70s, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(after_clean_end(c.record, c.running, c.proven, c.ran), c.expected) << c.name;
}

TEST(UpdateTrial, TheRecordIsWrittenWholeAndCheckedAsItIsRead) {
  test::TempDir dir;
  const auto root = dir.path();
  for (const char* version : {"0.11.1", "0.11.2"}) {
    std::filesystem::create_directories(root / "versions" / version);
    std::ofstream(root / "versions" / version / "durnavel-sync") << "program";
  }
  std::filesystem::create_directories(root / "versions" / "0.12.0");  // holds no program
  EXPECT_EQ(read_trial_record(root), std::nullopt);
  store_trial_record(root, with_starts(2));
  EXPECT_EQ(read_trial_record(root), with_starts(2));
  EXPECT_TRUE(check_trial_file(root).faults.empty());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(root)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{kTrialFile, "versions"})) << "no temporary file left";
  std::ofstream(root / kTrialFile) << "{";
  EXPECT_EQ(read_trial_record(root), std::nullopt) << "no current to judge";
  std::filesystem::create_directory_symlink("versions/0.11.2", root / "current");
  EXPECT_EQ(read_trial_record(root), with_starts(0)) << "current, the version that starts";
  store_trial_record(root, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(root / kTrialFile));
  EXPECT_NO_THROW(store_trial_record(root, std::nullopt)) << "removing what is gone";
}

// Only a regular file of a record's size is read: anything else is a faulty record, taken against current.
TEST(UpdateTrial, OnlyARegularFileOfARecordsSizeIsRead) {
  test::TempDir dir;
  const auto root = dir.path();
  for (const char* version : {"0.11.1", "0.11.2", "0.12.0"}) {
    std::filesystem::create_directories(root / "versions" / version);
    std::ofstream(root / "versions" / version / "durnavel-sync") << "program";
  }
  std::filesystem::create_directory_symlink("versions/0.11.2", root / "current");
  const std::string sound = R"({"version":"0.11.2","previous":"0.11.1","starts":2})";
  const auto padded = [&](std::size_t size) { return sound + std::string(size - sound.size(), ' '); };
  const auto file = root / kTrialFile;
  const struct {
    const char* name;
    std::function<void()> make;
    std::optional<TrialRecord> taken;
    bool faulty;
  } cases[] = {
      {"a record of 4096 bytes", [&] { std::ofstream(file) << padded(4096); }, with_starts(2), false},
      {"a record of 4097 bytes", [&] { std::ofstream(file) << padded(4097); }, with_starts(0), true},
      {"a record of 100 MB",
       [&] {
         std::ofstream(file) << sound;
         std::filesystem::resize_file(file, 100 << 20);
       },
       with_starts(0), true},
      {"a link to a record",
       [&] {
         std::ofstream(root / "elsewhere") << sound;
         std::filesystem::create_symlink(root / "elsewhere", file);
       },
       with_starts(0), true},
      {"a folder", [&] { std::filesystem::create_directory(file); }, with_starts(0), true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(file);
    c.make();
    const auto check = check_trial_file(root);
    EXPECT_EQ(check.record, c.taken) << c.name;
    EXPECT_EQ(!check.faults.empty(), c.faulty) << c.name;
  }

  // A FIFO is never opened to wait for a writer: the start would hang holding the installation.
  std::filesystem::remove_all(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto checked = std::async(std::launch::async, [&] { return check_trial_file(root); });
  if (checked.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "reading a FIFO record hangs";
    ::close(::open(file.c_str(), O_WRONLY));  // lets the reader go
  }
  const auto check = checked.get();
  EXPECT_EQ(check.record, with_starts(0));
  ASSERT_FALSE(check.faults.empty());
  EXPECT_EQ(check.faults.front(), "not a regular file");
}

}  // namespace
}  // namespace durnavel::autoupdate
