#include "browse/synced_path.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "browse/unicode_text.hpp"
#include "base/failure.hpp"

namespace durnavel::browse {

namespace fs = std::filesystem;

namespace {

// The final path of an existing item with every link, "." and ".." resolved; nullopt when it cannot be
// reached.
std::optional<std::string> canonical(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Non-empty segments of `rel` split at "/" and "\\"; throws "Camí no vàlid" for "." and "..", and for a
// NUL byte, which the system would read as the end of the path.
std::vector<std::string_view> segments_of(std::string_view rel) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view segment = rel.substr(start, end - start);
    if (!segment.empty()) {
      if (segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos) {
        throw Failure(std::string(text::invalid_path));
      }
      segments.push_back(segment);
    }
    start = end + 1;
  }
  return segments;
}

bool lies_inside(const std::string& item, const std::string& root) {
  if (root == "/") return true;
  return item == root ||
         (item.size() > root.size() && item.compare(0, root.size(), root) == 0 && item[root.size()] == '/');
}

std::string canonical_root(const fs::path& root) {
  auto resolved = canonical(root.string());
  if (!resolved) throw Failure(std::string(text::folder_missing));
  return *resolved;
}

std::string resolve_segments(const std::string& root, const std::vector<std::string_view>& segments,
                             std::size_t count) {
  std::string joined = root;
  for (std::size_t i = 0; i < count; ++i) {
    if (joined.back() != '/') joined += '/';
    joined += segments[i];
  }
  auto resolved = canonical(joined);
  if (!resolved) throw Failure(std::string(text::item_gone));
  if (!lies_inside(*resolved, root)) throw Failure(std::string(text::invalid_path));
  return *resolved;
}

}  // namespace

std::string normalize_rel_path(std::string_view rel) {
  std::string slashed(rel);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  std::string nfc = to_nfc(slashed);
  const std::size_t first = nfc.find_first_not_of('/');
  std::string key = "/";
  if (first != std::string::npos) key.append(nfc, first, std::string::npos);
  return key;
}

fs::path resolve_inside(const fs::path& root, std::string_view rel) {
  const std::string base = canonical_root(root);
  const auto segments = segments_of(rel);
  return resolve_segments(base, segments, segments.size());
}

fs::path resolve_synced_path(const std::optional<std::string>& folder_path, std::string_view rel) {
  if (!folder_path) throw Failure(std::string(text::no_folder));
  return resolve_inside(*folder_path, rel);
}

SyncedItem resolve_item_inside(const fs::path& root, std::string_view rel) {
  const std::string base = canonical_root(root);
  const auto segments = segments_of(rel);
  // The item and what it leads to must both pass the gate, so a link that leaves the folder is refused
  // here exactly as for resolve_inside.
  const std::string resolved = resolve_segments(base, segments, segments.size());
  if (segments.empty()) return {resolved, fs::path(resolved).parent_path()};
  const std::string parent = resolve_segments(base, segments, segments.size() - 1);
  return {fs::path(parent) / std::string(segments.back()), parent};
}

bool is_plain_file(const fs::path& item) {
  struct stat info {};
  return ::lstat(item.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace durnavel::browse
