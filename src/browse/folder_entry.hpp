#pragma once
// One item of a folder listing as the page receives it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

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
//   [{"dir":D,"count":N,"states":[S…],"rows":[head…]},
//   [rest…]]
// Each entry is five values in a row: name, flags (1 directory, 2 incoming), size, modifiedMs and the
// index of its state in "states" (each state once, as to_json writes it); its path is D, "/", the name.
// The first `head_entries` entries (about one screen) come in the first part, which ends at the text's
// first line break, so the page can show them before it has read the rest.
std::string entries_rows_text(const std::vector<FolderEntry>& entries, std::string_view dir,
                              std::size_t head_entries);

// Sorts directories first, then by the names lower-cased in full and compared byte by byte; entries equal
// under both keep their order.
void sort_entries(std::vector<FolderEntry>& entries);

}  // namespace durnavel::browse
