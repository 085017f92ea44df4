#pragma once
// The trial record of update_trial on disk: <root>/on-trial, present only while a version is on trial,
// replaced whole (write_file_atomically) so that a kill at any point leaves the old record or the new one.
#include <filesystem>
#include <optional>

#include "autoupdate/update_trial.hpp"

namespace durnavel::autoupdate {

inline constexpr const char* kTrialFile = "on-trial";

// The record below `root`; nullopt when there is none or it cannot be read (a record that does not parse
// is treated as none: the version runs as if confirmed).
std::optional<TrialRecord> read_trial_record(const std::filesystem::path& root);

// Writes `record`, or removes the file for nullopt. Throws Failure.
void store_trial_record(const std::filesystem::path& root, const std::optional<TrialRecord>& record);

}  // namespace durnavel::autoupdate
