#include "browse/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "base/failure.hpp"
#include "base/started_task.hpp"
#include "base/unicode_text.hpp"
#include "browse/disk_name.hpp"
#include "browse/sync_index.hpp"
#include "browse/synced_path.hpp"

namespace durnavel::browse {

using nlohmann::json;

namespace {

constexpr std::string_view kConflictMarker = ".sync-conflict-";

// Names the listing never shows: the engine's marker and other hidden items, and Windows' own files.
bool hidden_name(std::string_view name) {
  return name.empty() || name.front() == '.' || name == "Thumbs.db" || name == "desktop.ini";
}

}  // namespace

std::string directory_key(std::string_view path) {
  std::string key = normalize_rel_path(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  // Doubled separators inside would give paths that match no key of the engine.
  std::string collapsed;
  collapsed.reserve(key.size());
  for (char c : key) {
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed += c;
  }
  return collapsed;
}

namespace {

std::uint64_t milliseconds_since_epoch(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000 + static_cast<std::uint64_t>(time.tv_nsec) / 1000000;
}

// The directory's visible items as they are on disk, their states not set yet.
std::vector<FolderEntry> read_directory(const HeldPath& directory, const std::string& dirkey) {
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  // Read through the held descriptor: the directory checked is the directory listed.
  UniqueFd readable(::openat(directory.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::unique_ptr<DIR, CloseDir> dir(readable.get() >= 0 ? ::fdopendir(readable.get()) : nullptr);
  if (!dir) throw Failure(std::string(kUnreadableFolderText));
  readable.release();  // the stream owns it now
  const int dir_fd = ::dirfd(dir.get());
  std::vector<FolderEntry> entries;
  while (const dirent* item = ::readdir(dir.get())) {
    std::string name = page_name(item->d_name);
    if (hidden_name(name)) continue;  // also "." and ".."
    struct stat info {};
    if (::fstatat(dir_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;

    FolderEntry entry;
    entry.path = dirkey + "/" + name;
    entry.is_dir = S_ISDIR(info.st_mode);  // a link to a directory is not one
    entry.size = entry.is_dir ? 0 : static_cast<std::uint64_t>(info.st_size);
    entry.modified_ms = milliseconds_since_epoch(info.st_mtim);
    entry.name = std::move(name);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void set_states(const SyncIndex& index, const FileSyncState& upload_state,
                std::vector<FolderEntry>& entries) {
  for (auto& entry : entries) {
    if (entry.name.find(kConflictMarker) != std::string::npos) {
      entry.local = {FileSyncState::Kind::Conflict};
    } else if (entry.is_dir) {
      auto error = index.errors.find(entry.path);
      entry.local = error != index.errors.end() ? FileSyncState::error(error->second)
                                                : dir_state(index, entry.path, upload_state);
    } else if (auto state = file_state(index, entry.path, upload_state)) {
      entry.local = *state;
    } else {
      entry.local = {index.incomplete ? FileSyncState::Kind::Unknown : FileSyncState::Kind::Synced};
    }
  }
}

// The incoming items of this directory: keys of the need list directly below it that are not on disk.
void add_incoming(const std::string& dirkey, const SyncIndex& index, std::vector<FolderEntry>& entries) {
  const auto parent_of = [](std::string_view key) {
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : key.substr(0, slash);
  };
  const bool any = std::any_of(index.downloading.begin(), index.downloading.end(),
                               [&](const std::string& key) { return parent_of(key) == dirkey; }) ||
                   std::any_of(index.queued.begin(), index.queued.end(),
                               [&](const std::string& key) { return parent_of(key) == dirkey; });
  if (!any) return;  // the common case: nothing on its way into this directory

  // Views into paths that stay put until the new entries are appended at the end.
  std::unordered_set<std::string_view> listed;
  listed.reserve(entries.size());
  for (const auto& entry : entries) listed.insert(entry.path);
  std::vector<FolderEntry> incoming;
  const auto add = [&](const std::unordered_set<std::string>& keys, FileSyncState::Kind kind) {
    for (const auto& key : keys) {
      if (parent_of(key) != dirkey || listed.count(key)) continue;
      const auto slash = key.rfind('/');
      std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
      if (hidden_name(name)) continue;
      listed.insert(key);
      FolderEntry entry;
      entry.name = std::move(name);
      entry.path = key;
      entry.is_dir = index.dirs.count(key) > 0;
      entry.incoming = true;
      entry.local = {kind};
      incoming.push_back(std::move(entry));
    }
  };
  add(index.downloading, FileSyncState::Kind::Downloading);
  add(index.queued, FileSyncState::Kind::Queued);
  std::move(incoming.begin(), incoming.end(), std::back_inserter(entries));
}

bool peer_has(const json& file_info, const std::string& peer) {
  const json* availability = syncthing::field(file_info, "availability");
  if (!availability || !availability->is_array()) return false;
  for (const auto& device : *availability) {
    const json* id = syncthing::field(device, "id");
    if (id && id->is_string() && id->get_ref<const std::string&>() == peer) return true;
  }
  return false;
}

// Asks the engine about files the incomplete index knows nothing of, up to the limit, several at a time.
Task<void> resolve_unknown_files(const syncthing::EngineGet& get, const syncthing::FolderRef& folder,
                                 const FileSyncState& upload_state, std::vector<FolderEntry>& entries) {
  std::vector<FolderEntry*> unknown;
  std::vector<std::string> paths;
  for (auto& entry : entries) {
    if (entry.is_dir || entry.local.kind != FileSyncState::Kind::Unknown) continue;
    if (unknown.size() == kMaxFileLookups) break;
    const auto first = entry.path.find_first_not_of('/');
    const std::string file = first == std::string::npos ? std::string() : entry.path.substr(first);
    unknown.push_back(&entry);
    paths.push_back("/rest/db/file?folder=" + syncthing::encode_path(folder.id) +
                    "&file=" + syncthing::encode_path(file));
  }
  const auto replies = co_await syncthing::read_all_or_nothing(get, std::move(paths), kLookupsInFlight);
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    FolderEntry& entry = *unknown[i];
    const auto& info = replies[i];
    if (!info) continue;
    if (!same_version(*info)) {
      entry.local = {FileSyncState::Kind::Queued};
    } else if (!folder.peer || peer_has(*info, *folder.peer)) {
      entry.local = {FileSyncState::Kind::Synced};
    } else {
      entry.local = upload_state;
    }
  }
}

}  // namespace

bool same_version(const json& file_info) {
  const auto version_of = [&](const char* side) -> const json* {
    const json* record = syncthing::field(file_info, side);
    return record ? syncthing::field(*record, "version") : nullptr;
  };
  const json* local = version_of("local");
  const json* global = version_of("global");
  if (!local || !global) return !local && !global;
  return *local == *global;
}

Task<std::vector<FolderEntry>> list_folder(const syncthing::EngineGet& get,
                                           const syncthing::EngineGetText& get_text,
                                           const syncthing::FolderRef& folder, std::string path,
                                           FileSyncState upload_state, std::size_t index_readers,
                                           Runtime* runtime) {
  const HeldPath directory = hold_inside(folder.path, path);
  const std::string dirkey = directory_key(path);
  // The disk is read while the engine answers.
  const auto executor = co_await asio::this_coro::executor;
  StartedTask<SyncIndex> index_reads(executor,
                                     build_sync_index(get_text, folder.id, folder.peer, index_readers));
  std::vector<FolderEntry> entries;
  std::exception_ptr unreadable;
  try {
    if (runtime) {
      entries = co_await runtime->run_blocking([&] { return read_directory(directory, dirkey); });
    } else {
      entries = read_directory(directory, dirkey);
    }
  } catch (...) {
    unreadable = std::current_exception();
  }
  // Awaited also when the directory failed: the reads refer to this call's arguments.
  const SyncIndex index = co_await index_reads.result();
  if (unreadable) std::rethrow_exception(unreadable);

  set_states(index, upload_state, entries);
  add_incoming(dirkey, index, entries);
  if (index.incomplete) co_await resolve_unknown_files(get, folder, upload_state, entries);
  sort_entries(entries);
  co_return entries;
}

}  // namespace durnavel::browse
