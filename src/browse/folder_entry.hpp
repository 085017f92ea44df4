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

// Sorts directories first, then by the names lower-cased in full and compared byte by byte; entries equal
// under both keep their order.
void sort_entries(std::vector<FolderEntry>& entries);

}  // namespace durnavel::browse
