#include "browse/folder_entry.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <thread>

#include "base/name_collation.hpp"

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

std::size_t RowStates::index_of(const FileSyncState& state) {
  const auto found = std::find(states_.begin(), states_.end(), state);
  if (found != states_.end()) return static_cast<std::size_t>(found - states_.begin());
  states_.push_back(state);
  return states_.size() - 1;
}

std::string RowStates::take_new_json() {
  nlohmann::ordered_json added = nlohmann::ordered_json::array();
  for (; written_ < states_.size(); ++written_) added.push_back(states_[written_]);
  return added.dump();
}

namespace {

// `"states":[…],"rows":[…]` of a part: the states new to it, then its rows.
std::string rows_part(std::span<const FolderEntry> entries, RowStates& states) {
  std::vector<std::size_t> state_of;
  state_of.reserve(entries.size());
  for (const auto& entry : entries) state_of.push_back(states.index_of(entry.local));
  std::string out;
  out.reserve(entries.size() * 48 + 64);
  out += "\"states\":";
  out += states.take_new_json();
  out += ",\"rows\":[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FolderEntry& entry = entries[i];
    if (i > 0) out += ',';
    append_string(out, entry.name);
    out += ',';
    out += static_cast<char>('0' + (entry.is_dir ? 1 : 0) + (entry.incoming ? 2 : 0));
    out += ',';
    out += std::to_string(entry.size);
    out += ',';
    out += std::to_string(entry.modified_ms);
    out += ',';
    out += std::to_string(state_of[i]);
  }
  out += ']';
  return out;
}

}  // namespace

std::string rows_head_text(std::span<const FolderEntry> first, std::string_view dir, RowStates& states) {
  std::string out = "[{\"dir\":";
  append_string(out, dir);
  out += ',';
  out += rows_part(first, states);
  out += "},\n";
  return out;
}

std::string rows_rest_text(std::span<const FolderEntry> rest, RowStates& states, std::string_view token) {
  std::string out = '{' + rows_part(rest, states);
  if (!token.empty()) {
    out += ",\"token\":";
    append_string(out, token);
  }
  out += "}]";
  return out;
}

std::string entries_rows_text(const std::vector<FolderEntry>& entries, std::string_view dir,
                              std::size_t head_entries, std::string_view token) {
  const std::span<const FolderEntry> all(entries);
  const std::size_t head = std::min(head_entries, all.size());
  RowStates states;
  std::string out = rows_head_text(all.first(head), dir, states);
  out += rows_rest_text(all.subspan(head), states, token);
  return out;
}

namespace {

// FNV-1a, 64 bits: a hash of a listing's fields, not a guard against anyone.
class Fnv {
 public:
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001b3ULL;
  }
  // With its length ahead, so that "ab","c" and "a","bc" differ.
  void text(std::string_view text) {
    number(text.size());
    bytes(text.data(), text.size());
  }
  void number(std::uint64_t value) { bytes(&value, sizeof value); }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::string listing_token(std::span<const FolderEntry> entries) {
  Fnv hash;
  hash.number(entries.size());
  for (const auto& entry : entries) {
    hash.text(entry.name);
    hash.text(entry.path);
    hash.number((entry.is_dir ? 1U : 0U) | (entry.incoming ? 2U : 0U));
    hash.number(entry.size);
    hash.number(entry.modified_ms);
    hash.number(static_cast<std::uint64_t>(entry.local.kind));
    // The reason counts only where the page reads it: equal states give equal tokens.
    const bool error = entry.local.kind == FileSyncState::Kind::Error;
    hash.number(error ? static_cast<std::uint64_t>(entry.local.reason) + 1 : 0);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token(16, '0');
  std::uint64_t value = hash.value();
  for (std::size_t i = 16; i-- > 0; value >>= 4) token[i] = kDigits[value & 0xF];
  return token;
}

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

namespace {

// A collation key takes about half a microsecond: a large folder's are made on a few threads at once, each
// thread given at least this many names.
constexpr std::size_t kKeysPerThread = 4096;
constexpr std::size_t kMaxKeyThreads = 4;

}  // namespace

ListingOrder::ListingOrder(const std::vector<FolderEntry>& entries) : entries_(entries) {
  keys_.resize(entries.size());
  const auto make = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) keys_[i] = unicode::name_collation_key(entries[i].name);
  };
  const std::size_t threads = std::clamp<std::size_t>(
      std::min<std::size_t>(entries.size() / kKeysPerThread, std::thread::hardware_concurrency()), 1,
      kMaxKeyThreads);
  const std::size_t share = (entries.size() + threads - 1) / threads;
  std::vector<std::exception_ptr> failures(threads);
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
      helpers.emplace_back([&, t] {
        try {
          make(t * share, std::min(entries.size(), (t + 1) * share));
        } catch (...) {
          failures[t] = std::current_exception();
        }
      });
    }
    try {
      make(0, std::min(entries.size(), share));
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }  // the helpers are joined here
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

bool ListingOrder::operator()(std::size_t a, std::size_t b) const {
  if (entries_[a].is_dir != entries_[b].is_dir) return entries_[a].is_dir;
  if (const int c = unicode::compare_names(keys_[a], entries_[a].name, keys_[b], entries_[b].name); c != 0)
    return c < 0;
  return a < b;
}

void sort_entries(std::vector<FolderEntry>& entries) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  {
    const ListingOrder listing_order(entries);
    std::sort(order.begin(), order.end(), std::cref(listing_order));
  }
  std::vector<FolderEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

}  // namespace durnavel::browse
