#include "autoupdate/update_trial.hpp"

namespace durnavel::autoupdate {

StartOutcome decide_start(const std::optional<TrialRecord>& record, std::string_view running,
                          bool previous_installed) {
  if (!record) return {StartStep::Run, std::nullopt};
  // The previous version runs: the trial ended in a roll-back (perhaps one interrupted after the switch).
  if (running == record->previous) return {StartStep::Run, std::nullopt};
  // Another version (a second installation sharing nothing with this trial) leaves the record alone.
  if (running != record->version) return {StartStep::Run, record};
  // With nothing to go back to, the new version is all there is.
  if (!previous_installed) return {StartStep::Run, std::nullopt};
  // Every start counted before this one ended without confirming.
  if (record->starts >= kFailedStartsBeforeRollBack) return {StartStep::RollBack, std::nullopt};
  TrialRecord counted = *record;
  ++counted.starts;
  return {StartStep::RunOnTrial, counted};
}

std::optional<TrialRecord> after_confirmation(const std::optional<TrialRecord>& record,
                                              std::string_view running) {
  if (record && record->version == running) return std::nullopt;
  return record;
}

}  // namespace durnavel::autoupdate
