#include "browse/free_name.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

namespace durnavel::browse {

NameParts split_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string numbered_name(const NameParts& parts, unsigned counter) {
  return fmt::format("{} ({}){}", parts.stem, counter, parts.extension);
}

bool name_taken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool name_taken_at(int directory, const std::string& name) {
  struct stat info {};
  return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> unique_name_at(int directory, const std::string& name) {
  if (!name_taken_at(directory, name)) return name;
  const NameParts parts = split_name(name);
  for (unsigned counter = 2; counter <= kMaxFreeNameCounter; ++counter) {
    std::string candidate = numbered_name(parts, counter);
    if (!name_taken_at(directory, candidate)) return candidate;
  }
  return std::nullopt;
}

bool FreeNames::free(const std::string& candidate) {
  ++tries_;
  return !given_.count(candidate) && !name_taken_at(directory_, candidate);
}

std::optional<std::string> FreeNames::take(const std::string& name) {
  // Every number below the one kept was taken on disk or given out by the time it was looked at.
  if (free(name)) return *given_.insert(name).first;
  unsigned& counter = next_counter_.try_emplace(name, 2u).first->second;
  const NameParts parts = split_name(name);
  for (; counter <= kMaxFreeNameCounter; ++counter) {
    std::string candidate = numbered_name(parts, counter);
    if (free(candidate)) {
      ++counter;
      return *given_.insert(std::move(candidate)).first;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> unique_destination(const std::filesystem::path& directory,
                                                        const std::string& name) {
  auto candidate = directory / name;
  if (!name_taken(candidate)) return candidate;
  const NameParts parts = split_name(name);
  for (unsigned counter = 2; counter <= kMaxFreeNameCounter; ++counter) {
    candidate = directory / numbered_name(parts, counter);
    if (!name_taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace durnavel::browse
