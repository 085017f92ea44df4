#pragma once
// The listing of one directory of the companies folder with each item's sync state, including the items
// the engine is about to bring into it.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/runtime.hpp"
#include "browse/folder_entry.hpp"
#include "browse/sync_index.hpp"
#include "syncthing/engine_read.hpp"

namespace durnavel::browse {

// With an incomplete index, at most this many files are asked about one by one per listing.
inline constexpr std::size_t kMaxFileLookups = 300;
// How many of those lookups are under way at once.
inline constexpr std::size_t kLookupsInFlight = 8;

inline constexpr std::string_view kUnreadableFolderText = "No s’ha pogut llegir la carpeta";

// The first rows of a listing, handed over before the rest of the directory has been read: `rows` entries
// at most, in their final order, each with its state, size and time.
struct FirstScreen {
  std::size_t rows = 0;
  std::function<void(std::span<const FolderEntry> first)> show;
};

// Lists `path` (folder-relative; "" and "/" are the root) of `folder`, sorted directories first, then by
// name (ListingOrder). `upload_state` is what items the peer still needs are shown as
// (upload_state_for_overview). Throws Failure with the path texts of resolve_inside or
// "No s’ha pogut llegir la carpeta"; engine reads that fail only leave states unknown. The sync index is
// read through `get_text`, up to `index_readers` reads side by side (sync_index_readers), the single
// files through `get`. Given a runtime, the disk is read on its blocking pool, so that the runtime's thread
// goes on with the engine's reads (and everything else) meanwhile. Given a first screen, its rows are shown
// once the names are read and the index is complete, before the other items are looked at on disk: the
// whole listing then begins with them. With an incomplete index nothing is shown ahead.
Task<std::vector<FolderEntry>> list_folder(const syncthing::EngineGet& get,
                                           const syncthing::EngineGetText& get_text,
                                           const syncthing::FolderRef& folder, std::string path,
                                           FileSyncState upload_state,
                                           std::size_t index_readers = kSyncIndexReads,
                                           Runtime* runtime = nullptr, FirstScreen first_screen = {});

// The key of the directory `path` names, as its entries' paths begin: without trailing separators, the
// root the empty text.
std::string directory_key(std::string_view path);

// Whether an engine file record says this device's copy is the global one.
bool same_version(const nlohmann::json& file_info);

}  // namespace durnavel::browse
