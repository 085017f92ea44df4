#include "autoupdate/update_trial.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "autoupdate/semantic_version.hpp"

namespace durnavel::autoupdate {

namespace {

// The installed versions as semantic versions, newest first; names that are not plain versions are left out.
std::vector<SemanticVersion> newest_first(const std::vector<std::string>& installed) {
  std::vector<SemanticVersion> versions;
  for (const auto& name : installed) {
    if (auto version = parse_semantic_version(name)) versions.push_back(std::move(*version));
  }
  std::sort(versions.begin(), versions.end(),
            [](const SemanticVersion& a, const SemanticVersion& b) { return compare_versions(a, b) > 0; });
  return versions;
}

// The installed version `name`, when it is a plain version name among them.
std::optional<SemanticVersion> installed_named(std::string_view name,
                                               const std::vector<SemanticVersion>& installed) {
  for (const auto& version : installed) {
    if (version.text == name) return version;
  }
  return std::nullopt;
}

// The installed version named by `field`.
std::optional<SemanticVersion> installed_named(const nlohmann::json& json, const char* field,
                                               const std::vector<SemanticVersion>& installed) {
  const auto found = json.find(field);
  if (found == json.end() || !found->is_string()) return std::nullopt;
  return installed_named(found->get<std::string>(), installed);
}

// The count as written, held within 0..kFailedStartsBeforeRollBack; a fault when it was not within.
int bounded_starts(const nlohmann::json& json, std::vector<std::string>& faults) {
  const auto found = json.find("starts");
  if (found == json.end() || !found->is_number()) {
    faults.push_back("no count of starts");
    return 0;
  }
  const double value = found->get<double>();
  if (found->is_number_integer() && value >= 0 && value <= kFailedStartsBeforeRollBack)
    return found->get<int>();
  faults.push_back(fmt::format("count of starts {} out of range", found->dump()));
  if (std::isnan(value) || value < 0) return 0;
  return value >= kFailedStartsBeforeRollBack ? kFailedStartsBeforeRollBack : static_cast<int>(value);
}

}  // namespace

TrialCheck check_trial_record(const std::optional<std::string>& text,
                              const std::vector<std::string>& installed, std::string_view current) {
  TrialCheck check;
  if (!text) return check;
  const auto versions = newest_first(installed);
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) {
    check.faults.push_back("not a record");
    json = nlohmann::json::object();
  }
  auto version = installed_named(json, "version", versions);
  if (!version) {
    check.faults.push_back(fmt::format("version {} is not an installed version",
                                       json.value("version", nlohmann::json()).dump()));
    version = installed_named(current, versions);
    if (!version) return check;
  }
  auto previous = installed_named(json, "previous", versions);
  if (!previous || compare_versions(*previous, *version) >= 0) {
    check.faults.push_back(fmt::format("previous {} is not an installed earlier version",
                                       json.value("previous", nlohmann::json()).dump()));
    previous.reset();
    for (const auto& candidate : versions) {
      if (compare_versions(candidate, *version) < 0) {
        previous = candidate;
        break;
      }
    }
    if (!previous) return check;  // nothing to go back to: the version is all there is
  }
  const int starts = bounded_starts(json, check.faults);
  check.record = TrialRecord{version->text, previous->text, starts};
  return check;
}

StartOutcome decide_start(const std::optional<TrialRecord>& record, std::string_view running,
                          std::string_view current, std::string_view rolled_back) {
  // A start that raced a roll-back (begun before `current` switched back) never runs what was rolled back.
  if (!rolled_back.empty() && running == rolled_back && !current.empty() && current != running)
    return {StartStep::HandOver, record};
  if (!record) return {StartStep::Run, std::nullopt};
  // The previous version runs: the trial ended in a roll-back (perhaps one interrupted after the switch).
  if (running == record->previous) return {StartStep::Run, std::nullopt};
  // Another version (a second installation sharing nothing with this trial) leaves the record alone.
  if (running != record->version) return {StartStep::Run, record};
  // Every start counted before this one ended without the version being kept.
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

std::optional<TrialRecord> after_clean_end(const std::optional<TrialRecord>& record, std::string_view running,
                                           bool proven, std::chrono::steady_clock::duration ran) {
  if (!record || record->version != running) return record;
  if (proven) return std::nullopt;
  if (ran >= kConfirmAfter + kProofGrace) return record;  // it had its chance to prove itself
  TrialRecord uncounted = *record;
  uncounted.starts = std::max(0, uncounted.starts - 1);
  return uncounted;
}

}  // namespace durnavel::autoupdate
