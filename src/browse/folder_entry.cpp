#include "browse/folder_entry.hpp"

#include <algorithm>
#include <numeric>

#include "browse/unicode_text.hpp"

namespace durnavel::browse {

void to_json(nlohmann::ordered_json& out, const FolderEntry& entry) {
  out = nlohmann::ordered_json::object();
  out["name"] = entry.name;
  out["path"] = entry.path;
  out["isDir"] = entry.is_dir;
  out["size"] = entry.size;
  out["modifiedMs"] = entry.modified_ms;
  out["incoming"] = entry.incoming;
  out["local"] = entry.local;
}

void sort_entries(std::vector<FolderEntry>& entries) {
  // Each name is lower-cased once, not once per comparison.
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.push_back(to_lower(entry.name));
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
    return keys[a] < keys[b];  // std::string compares bytes as unsigned, like memcmp
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

}  // namespace durnavel::browse
