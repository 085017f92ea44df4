#pragma once
// One item of a folder listing as the page receives it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "browse/file_sync_state.hpp"

namespace durnavel::browse {

struct FolderEntry {
  std::string name;  // UTF-8, NFC
  std::string path;  // folder-relative key: the directory's key, "/", the name
  bool is_dir = false;
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
  bool incoming = false;  // known only from the engine's need list, not on disk yet
  FileSyncState local;
};

// Keys in this order: name, path, isDir, size, modifiedMs, incoming, local.
void to_json(nlohmann::ordered_json& out, const FolderEntry& entry);

// The JSON array of `entries`, compact, written straight into text: the same text as the array of their
// to_json values would give, without building those values first (a listing may hold many thousands).
std::string entries_json(const std::vector<FolderEntry>& entries);

// The same listing in the compact form the page reads over its scheme, one JSON array of two parts:
//   [{"dir":D,"states":[S…],"rows":[head…]},
//   {"states":[S…],"rows":[rest…]}]
// Each entry is five values in a row: name, flags (1 directory, 2 incoming), size, modifiedMs and the
// index of its state among the states of both parts in order (each state once, as to_json writes it); its
// path is D, "/", the name. The first part holds the first entries (about one screen) and ends at the
// text's first line break, so the page can show them before it has read the rest, which may be made
// later (rows_head_text, then rows_rest_text with the same RowStates).
class RowStates {
 public:
  std::size_t index_of(const FileSyncState& state);
  // The states added since the last call, as a JSON array.
  std::string take_new_json();

 private:
  std::vector<FileSyncState> states_;
  std::size_t written_ = 0;
};
std::string rows_head_text(std::span<const FolderEntry> first, std::string_view dir, RowStates& states);
// With a `token` (listing_token), the second part holds it too, as "token":T after its rows.
std::string rows_rest_text(std::span<const FolderEntry> rest, RowStates& states, std::string_view token = {});
// Both parts at once, the first `head_entries` entries in the first.
std::string entries_rows_text(const std::vector<FolderEntry>& entries, std::string_view dir,
                              std::size_t head_entries, std::string_view token = {});

// What a listing holds, in 16 hex digits: two listings the page would read alike have the same token, and
// any difference the page could read (a name, a path, a kind, a size, a time, a state) gives another. The
// page hands back the token of the listing it holds, and is told "same" instead of being sent it again.
std::string listing_token(std::span<const FolderEntry> entries);

// The listing's order of entries, by their indices: directories first, then the names as the page orders
// them (unicode::compare_names: the Catalan collation with numbers by value, then the names' bytes), then
// the indices (the order the entries were met in). Each name's collation key is made once, here (a large
// folder's on a few threads at once), as its names are compared many times each. Holds `entries` by
// reference and reads their kinds as they are when asked; handed to the sorts by reference (std::cref), as
// the algorithms copy comparators freely.
class ListingOrder {
 public:
  explicit ListingOrder(const std::vector<FolderEntry>& entries);
  ListingOrder(const ListingOrder&) = delete;
  ListingOrder& operator=(const ListingOrder&) = delete;
  bool operator()(std::size_t a, std::size_t b) const;

 private:
  const std::vector<FolderEntry>& entries_;
  std::vector<std::string> keys_;
};

// Sorts `entries` by ListingOrder.
void sort_entries(std::vector<FolderEntry>& entries);

}  // namespace durnavel::browse
