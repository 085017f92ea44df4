#pragma once
// A new version is on trial from the update that installed it until it confirms itself (a minute of running
// with its page loaded). Every start of it until then is counted when it begins; a start that ends before
// confirming is a failed one, and after kFailedStartsBeforeRollBack of them the next start goes back to the
// version it replaced, which the update then skips until a newer one is offered. Pure: the record on disk
// is read and written by update_trial_file.
#include <optional>
#include <string>
#include <string_view>

namespace durnavel::autoupdate {

inline constexpr int kFailedStartsBeforeRollBack = 3;

struct TrialRecord {
  std::string version;   // the version on trial
  std::string previous;  // the version it replaced, which runs again when it fails
  int starts = 0;        // starts of it begun so far without confirming

  bool operator==(const TrialRecord&) const = default;
};

enum class StartStep {
  Run,         // no trial concerns this version
  RunOnTrial,  // this version is on trial; this start is counted
  RollBack,    // this version failed too often: record it as rolled back, switch to `previous` and start it
};

struct StartOutcome {
  StartStep step;
  std::optional<TrialRecord> record;  // what the record becomes; nullopt removes it

  bool operator==(const StartOutcome&) const = default;
};

// What a start of `running` does, given the record and whether the previous version is still installed.
StartOutcome decide_start(const std::optional<TrialRecord>& record, std::string_view running,
                          bool previous_installed);

// What the record becomes once `running` has confirmed itself.
std::optional<TrialRecord> after_confirmation(const std::optional<TrialRecord>& record,
                                              std::string_view running);

}  // namespace durnavel::autoupdate
