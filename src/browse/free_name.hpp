#pragma once
// Free names for new files in a directory: the name itself, else "{stem} ({n}){ext}" for n = 2, 3, …
// up to a bound, so that a directory full of numbered copies cannot make the search run on for ever.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace durnavel::browse {

inline constexpr unsigned kMaxFreeNameCounter = 10000;

// "informe.pdf" -> {"informe", ".pdf"}; "arxiu.tar.gz" -> {"arxiu.tar", ".gz"}; ".gitignore" and
// "LLEGEIX" have no extension; "fitxer." -> {"fitxer", "."}.
struct NameParts {
  std::string stem;
  std::string extension;
};
NameParts split_name(std::string_view name);

// "{stem} ({counter}){extension}".
std::string numbered_name(const NameParts& parts, unsigned counter);

// True when something answers at the path itself: a file, a directory, or a link, even a dangling one.
bool name_taken(const std::filesystem::path& path);

// The same, for `name` in the directory held by the descriptor `directory`.
bool name_taken_at(int directory, const std::string& name);

// The path that a new copy of `name` in `directory` is to take: the name itself when it is free, else the
// first free numbered name; nullopt when every number up to the bound is taken.
std::optional<std::filesystem::path> unique_destination(const std::filesystem::path& directory,
                                                        const std::string& name);

// The same below a held directory: the free name itself.
std::optional<std::string> unique_name_at(int directory, const std::string& name);

// Free names for many new files in one held directory, as unique_name_at gives them, never giving out one
// name twice. For many files of one name the search goes on from the number the last one took, so n files
// of one name cost about n names tried, not n²/2.
class FreeNames {
 public:
  explicit FreeNames(int directory) : directory_(directory) {}

  // The name a new copy of `name` is to take; nullopt when every number up to the bound is taken.
  std::optional<std::string> take(const std::string& name);

  // Names tried so far.
  std::uint64_t tries() const { return tries_; }

 private:
  bool free(const std::string& candidate);

  int directory_;
  std::set<std::string> given_;
  std::unordered_map<std::string, unsigned> next_counter_;
  std::uint64_t tries_ = 0;
};

}  // namespace durnavel::browse
