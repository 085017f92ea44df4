#pragma once
// Semantic versions (semver 2.0.0) read strictly: MAJOR.MINOR.PATCH, an optional pre-release after "-" and
// optional build metadata after "+"; no leading "v", no leading zeros, no missing parts. Build metadata does
// not count when two versions are compared.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace durnavel::autoupdate {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string text;                      // as written
};

// nullopt when `text` is not a valid semantic version.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: numbers first, then a pre-release sorts before its release, identifier by identifier.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace durnavel::autoupdate
