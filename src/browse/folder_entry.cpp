#include "browse/folder_entry.hpp"

#include <algorithm>
#include <numeric>

#include "base/unicode_text.hpp"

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

namespace {

// A JSON string as nlohmann's compact writer gives it: quote, backslash and control characters escaped,
// everything else (UTF-8 included) as it is.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string entries_json(const std::vector<FolderEntry>& entries) {
  std::string out;
  out.reserve(entries.size() * 160 + 2);
  out += '[';
  for (const auto& entry : entries) {
    if (out.size() > 1) out += ',';
    out += "{\"name\":";
    append_string(out, entry.name);
    out += ",\"path\":";
    append_string(out, entry.path);
    out += entry.is_dir ? ",\"isDir\":true" : ",\"isDir\":false";
    out += ",\"size\":";
    out += std::to_string(entry.size);
    out += ",\"modifiedMs\":";
    out += std::to_string(entry.modified_ms);
    out += entry.incoming ? ",\"incoming\":true" : ",\"incoming\":false";
    out += ",\"local\":{\"kind\":\"";
    out += kind_text(entry.local.kind);
    out += '"';
    if (entry.local.kind == FileSyncState::Kind::Error) {
      out += ",\"reason\":\"";
      out += reason_text(entry.local.reason);
      out += '"';
    }
    out += "}}";
  }
  out += ']';
  return out;
}

void sort_entries(std::vector<FolderEntry>& entries) {
  // Each name is lower-cased once, not once per comparison.
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.push_back(unicode::to_lower(entry.name));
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
