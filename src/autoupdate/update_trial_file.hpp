#pragma once
// The trial record of update_trial on disk: <root>/on-trial, present only while a version is on trial,
// replaced whole (write_file_atomically) so that a kill at any point leaves the old record or the new one.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "autoupdate/update_trial.hpp"

namespace durnavel::autoupdate {

inline constexpr const char* kTrialFile = "on-trial";

// The plain names below <root>/versions whose folder holds the program.
std::vector<std::string> installed_versions(const std::filesystem::path& root);

// The record below `root` checked against the installed versions and `current` (check_trial_record): what
// is taken, and what was wrong with it as written. Only a regular file of a record's size is read.
TrialCheck check_trial_file(const std::filesystem::path& root);

// The record below `root` as check_trial_file takes it; nullopt when there is none.
std::optional<TrialRecord> read_trial_record(const std::filesystem::path& root);

// Writes `record`, or removes the file for nullopt. Throws Failure.
void store_trial_record(const std::filesystem::path& root, const std::optional<TrialRecord>& record);

}  // namespace durnavel::autoupdate
