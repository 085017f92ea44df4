#include "autoupdate/package_paths.hpp"

#include <vector>

namespace durnavel::autoupdate {

namespace {

// Components of a relative "/"-separated text, "." and empty ones skipped; nullopt for "..".
std::optional<std::vector<std::string_view>> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const auto slash = text.find('/');
    const auto part = text.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

std::optional<std::filesystem::path> package_entry_path(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return std::nullopt;
  const auto parts = parts_of(name);
  if (!parts) return std::nullopt;
  std::filesystem::path path;
  for (auto part : *parts) path /= std::string(part);
  return path;
}

bool link_stays_inside(std::string_view target) {
  // Without "..", a relative target only ever leads down from the link's folder; links it passes through
  // obey the same rule, so no chain of them climbs out of the tree.
  if (target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos) return false;
  return parts_of(target).has_value();
}

}  // namespace durnavel::autoupdate
