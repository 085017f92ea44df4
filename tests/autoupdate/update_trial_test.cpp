// The trial of a new version as a table of starts, and its record on disk.
#include "autoupdate/update_trial.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "autoupdate/update_trial_file.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::autoupdate {
namespace {

TEST(UpdateTrial, EachStartIsCountedUntilTooManyFailedAndThenThePreviousVersionRuns) {
  const TrialRecord fresh{"0.11.2", "0.11.1", 0};
  auto with_starts = [](int starts) { return TrialRecord{"0.11.2", "0.11.1", starts}; };
  const struct {
    const char* name;
    std::optional<TrialRecord> record;
    std::string running;
    bool previous_installed;
    StartOutcome expected;
  } cases[] = {
      {"no trial", std::nullopt, "0.11.2", true, {StartStep::Run, std::nullopt}},
      {"first start after the update", fresh, "0.11.2", true, {StartStep::RunOnTrial, with_starts(1)}},
      {"one failed start (killed at 2 s)",
       with_starts(1),
       "0.11.2",
       true,
       {StartStep::RunOnTrial, with_starts(2)}},
      {"last start allowed",
       with_starts(kFailedStartsBeforeRollBack - 1),
       "0.11.2",
       true,
       {StartStep::RunOnTrial, with_starts(kFailedStartsBeforeRollBack)}},
      {"too many failed starts",
       with_starts(kFailedStartsBeforeRollBack),
       "0.11.2",
       true,
       {StartStep::RollBack, std::nullopt}},
      {"a record beyond the count",
       with_starts(kFailedStartsBeforeRollBack + 5),
       "0.11.2",
       true,
       {StartStep::RollBack, std::nullopt}},
      {"nothing to go back to",
       with_starts(kFailedStartsBeforeRollBack),
       "0.11.2",
       false,
       {StartStep::Run, std::nullopt}},
      {"the previous version runs (a roll-back cut short)",
       with_starts(2),
       "0.11.1",
       true,
       {StartStep::Run, std::nullopt}},
      {"another version runs", with_starts(2), "0.11.0", true, {StartStep::Run, with_starts(2)}},
  };
  for (const auto& c : cases) {
    const auto outcome = decide_start(c.record, c.running, c.previous_installed);
    EXPECT_EQ(outcome.step, c.expected.step) << c.name;
    EXPECT_EQ(outcome.record, c.expected.record) << c.name;
  }
}

TEST(UpdateTrial, ConfirmingEndsOnlyTheTrialOfTheRunningVersion) {
  const TrialRecord record{"0.11.2", "0.11.1", 2};
  EXPECT_EQ(after_confirmation(record, "0.11.2"), std::nullopt);
  EXPECT_EQ(after_confirmation(record, "0.11.1"), record);
  EXPECT_EQ(after_confirmation(std::nullopt, "0.11.2"), std::nullopt);
}

TEST(UpdateTrial, TheRecordIsWrittenWholeAndAnUnreadableOneCountsAsNone) {
  test::TempDir dir;
  EXPECT_EQ(read_trial_record(dir.path()), std::nullopt);
  const TrialRecord record{"0.11.2", "0.11.1", 2};
  store_trial_record(dir.path(), record);
  EXPECT_EQ(read_trial_record(dir.path()), record);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{kTrialFile}) << "no temporary file left";
  for (const char* text : {"", "{", R"({"version":"0.11.2","previous":"0.11.1"})",
                           R"({"version":"0.11.2","previous":1,"starts":0})", "[1]"}) {
    std::ofstream(dir.path() / kTrialFile) << text;
    EXPECT_EQ(read_trial_record(dir.path()), std::nullopt) << text;
  }
  store_trial_record(dir.path(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kTrialFile));
  EXPECT_NO_THROW(store_trial_record(dir.path(), std::nullopt)) << "removing what is gone";
}

}  // namespace
}  // namespace durnavel::autoupdate
