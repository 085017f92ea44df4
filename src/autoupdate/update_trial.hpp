#pragma once
// A new version is on trial from the update that installed it until it is kept. Every start of it is counted
// when it begins. A start proves the version works when, after a minute, its page asks to confirm and the
// window's thread answers; the version is kept once a proven start has run a while (the updater's
// trial_keep_after, its page answering still) or ends cleanly. A clean end (the user's quit, log-out) within
// the first minute and a half, unproven, does not count, and one asked for while the window's thread was
// blocked is taken as unproven; any other end of a counted start is a failed one, a crash after the proof
// included, and after kFailedStartsBeforeRollBack of them the next start goes back to the version it
// replaced, which the update then skips until a newer one is offered. Pure: the record on disk is read and
// written by update_trial_file.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace durnavel::autoupdate {

inline constexpr int kFailedStartsBeforeRollBack = 3;
// How long a start runs before its page asks to confirm it.
inline constexpr std::chrono::seconds kConfirmAfter{60};
// How long after kConfirmAfter an unproven start may still end cleanly without counting: the page's
// minute begins once it has loaded.
inline constexpr std::chrono::seconds kProofGrace{30};

struct TrialRecord {
  std::string version;   // the version on trial
  std::string previous;  // the version it replaced, which runs again when it fails
  int starts = 0;        // starts of it counted so far, 0 to kFailedStartsBeforeRollBack

  bool operator==(const TrialRecord&) const = default;
};

// The record as it is taken, and what was wrong with it as written.
struct TrialCheck {
  std::optional<TrialRecord> record;
  std::vector<std::string> faults;  // empty for a sound record
};

// Checks the record's text (nullopt: there is none) against `installed`, the plain version names below
// versions/ that hold the program. Only a plain installed version name is taken for `version` and for an
// older `previous`; a count outside 0..kFailedStartsBeforeRollBack is held within it. A record that names no
// version keeps `current` (the version that starts) on trial, with the newest installed one older than it to
// go back to: a version left over beside it is never judged in its place. With nothing to go back to, or no
// installed `current`, there is no trial (the version is all there is).
TrialCheck check_trial_record(const std::optional<std::string>& text,
                              const std::vector<std::string>& installed, std::string_view current);

enum class StartStep {
  Run,         // no trial concerns this version
  RunOnTrial,  // this version is on trial; this start is counted
  RollBack,    // this version failed too often: record it as rolled back, switch to `previous` and start it
  HandOver,    // this version was rolled back and `current` names another: start that one instead
};

struct StartOutcome {
  StartStep step;
  std::optional<TrialRecord> record;  // what the record becomes; nullopt removes it

  bool operator==(const StartOutcome&) const = default;
};

// What a start of `running` does, given the checked record, the version `current` names and the version
// recorded as rolled back (empty texts for none).
StartOutcome decide_start(const std::optional<TrialRecord>& record, std::string_view running,
                          std::string_view current, std::string_view rolled_back);

// What the record becomes once `running` is kept.
std::optional<TrialRecord> after_confirmation(const std::optional<TrialRecord>& record,
                                              std::string_view running);

// What the record becomes when a counted start of `running` ends cleanly after running `ran`: kept when it
// proved itself, not counted when it ended before it could, counted as failed otherwise.
std::optional<TrialRecord> after_clean_end(const std::optional<TrialRecord>& record, std::string_view running,
                                           bool proven, std::chrono::steady_clock::duration ran);

}  // namespace durnavel::autoupdate
