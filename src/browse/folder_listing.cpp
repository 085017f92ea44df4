#include "browse/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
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

// The directory's visible items by their directory entries alone: names and kinds, not yet looked at (a
// file system that gives no kind is asked at once), their paths not yet made (a large folder's first
// screen needs only its own). An entry whose name on disk is not its page name (not
// UTF-8, or not composed) keeps its disk name beside it; the others' is empty: a large folder's names are
// then made once, not twice.
struct DirectoryNames {
  std::vector<FolderEntry> entries;
  std::vector<std::string> disk_names;
  std::vector<bool> looked_at;

  const std::string& disk_name(std::size_t i) const {
    return disk_names[i].empty() ? entries[i].name : disk_names[i];
  }
};

// Fills in what only a look at the item gives; false when it has gone meanwhile.
bool look_at(int dir_fd, const std::string& disk_name, FolderEntry& entry) {
  struct stat info {};
  if (::fstatat(dir_fd, disk_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry.is_dir = S_ISDIR(info.st_mode);  // a link to a directory is not one
  entry.size = entry.is_dir ? 0 : static_cast<std::uint64_t>(info.st_size);
  entry.modified_ms = milliseconds_since_epoch(info.st_mtim);
  return true;
}

// Through the held descriptor: the directory checked is the directory listed. `dir_fd` is left open on it,
// for the looks that follow.
DirectoryNames read_names(const HeldPath& directory, UniqueFd& dir_fd) {
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  UniqueFd readable(::openat(directory.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.get() >= 0) dir_fd = UniqueFd(::fcntl(readable.get(), F_DUPFD_CLOEXEC, 0));
  std::unique_ptr<DIR, CloseDir> dir(dir_fd.get() >= 0 ? ::fdopendir(readable.get()) : nullptr);
  if (!dir) throw Failure(std::string(kUnreadableFolderText));
  readable.release();  // the stream owns it now
  DirectoryNames names;
  // A directory's size on disk grows with its entries: room for about as many as it holds, so that a large
  // folder's entries are not moved again and again as the list grows.
  struct stat info {};
  if (::fstat(dir_fd.get(), &info) == 0 && info.st_size > 0) {
    const auto guess = std::min<std::size_t>(static_cast<std::size_t>(info.st_size) / 32, 1 << 20);
    names.entries.reserve(guess);
    names.disk_names.reserve(guess);
    names.looked_at.reserve(guess);
  }
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view disk_name(item->d_name);
    // The checks read only ASCII, which the page's name keeps as it is on disk.
    if (hidden_name(disk_name)) continue;  // also "." and ".."
    FolderEntry entry;
    const bool plain = unicode::is_ascii(disk_name);
    entry.name = plain ? std::string(disk_name) : page_name(disk_name);
    bool looked = false;
    if (item->d_type == DT_UNKNOWN) {
      if (!look_at(dir_fd.get(), item->d_name, entry)) continue;
      looked = true;
    } else {
      entry.is_dir = item->d_type == DT_DIR;
    }
    names.disk_names.emplace_back(plain || entry.name == disk_name ? std::string() : std::string(disk_name));
    names.entries.push_back(std::move(entry));
    names.looked_at.push_back(looked);
  }
  return names;
}

FileSyncState entry_state(const SyncIndex& index, const FileSyncState& upload_state,
                          const FolderEntry& entry) {
  if (entry.name.find(kConflictMarker) != std::string::npos) return {FileSyncState::Kind::Conflict};
  if (entry.is_dir) {
    auto error = index.errors.find(entry.path);
    return error != index.errors.end() ? FileSyncState::error(error->second)
                                       : dir_state(index, entry.path, upload_state);
  }
  if (auto state = file_state(index, entry.path, upload_state)) return *state;
  return {index.incomplete ? FileSyncState::Kind::Unknown : FileSyncState::Kind::Synced};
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

  // Names, all in this directory: views into names that stay put until the new entries are appended at the
  // end.
  std::unordered_set<std::string_view> listed;
  listed.reserve(entries.size());
  for (const auto& entry : entries) listed.insert(entry.name);
  std::vector<FolderEntry> incoming;
  const auto add = [&](const std::unordered_set<std::string>& keys, FileSyncState::Kind kind) {
    for (const auto& key : keys) {
      if (parent_of(key) != dirkey) continue;
      const auto slash = key.rfind('/');
      const std::string_view key_name = slash == std::string::npos ? std::string_view(key)
                                                                   : std::string_view(key).substr(slash + 1);
      if (listed.count(key_name) || hidden_name(key_name)) continue;
      listed.insert(key_name);
      std::string name(key_name);
      FolderEntry entry;
      entry.name = std::move(name);
      entry.path = key;
      entry.is_dir = index.dirs.count(key) > 0;
      entry.incoming = true;
      // The engine keeps an item it failed to write in its need list: it is a problem, not on its way.
      const auto error = index.errors.find(key);
      entry.local = error != index.errors.end() ? FileSyncState::error(error->second) : FileSyncState{kind};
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
                                           Runtime* runtime, FirstScreen first_screen) {
  const HeldPath directory = hold_inside(folder.path, path);
  const std::string dirkey = directory_key(path);
  // Disk work goes to the runtime's blocking pool when there is one.
  const auto on_disk = [runtime](auto work) -> Task<decltype(work())> {
    if (runtime) co_return co_await runtime->run_blocking(std::move(work));
    co_return work();
  };
  // The disk is read while the engine answers.
  const auto executor = co_await asio::this_coro::executor;
  StartedTask<SyncIndex> index_reads(executor,
                                     build_sync_index(get_text, folder.id, folder.peer, index_readers));
  UniqueFd dir_fd;
  DirectoryNames names;
  std::exception_ptr unreadable;
  try {
    names = co_await on_disk([&] { return read_names(directory, dir_fd); });
  } catch (...) {
    unreadable = std::current_exception();
  }
  // Awaited also when the directory failed: the reads refer to this call's arguments.
  const SyncIndex index = co_await index_reads.result();
  if (unreadable) std::rethrow_exception(unreadable);

  std::vector<FolderEntry>& entries = names.entries;
  add_incoming(dirkey, index, entries);
  names.looked_at.resize(entries.size(), true);  // the incoming items are not on disk to look at
  names.disk_names.resize(entries.size());
  // Looks at the items `order` names from `from` on, setting their states; those gone are left out of it.
  const auto look = [&](std::vector<std::size_t>& order, std::size_t from) {
    std::size_t kept = from;
    for (std::size_t i = from; i < order.size(); ++i) {
      FolderEntry& entry = entries[order[i]];
      if (!names.looked_at[order[i]] && !look_at(dir_fd.get(), names.disk_name(order[i]), entry)) continue;
      if (!entry.incoming) {
        entry.path.reserve(dirkey.size() + 1 + entry.name.size());
        entry.path.append(dirkey).append(1, '/').append(entry.name);
        entry.local = entry_state(index, upload_state, entry);
      }
      order[kept++] = order[i];
    }
    order.resize(kept);
  };

  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  if (index.incomplete) {
    co_await on_disk([&] { look(order, 0); });
    std::vector<FolderEntry> kept;
    kept.reserve(order.size());
    for (std::size_t i : order) kept.push_back(std::move(entries[i]));
    co_await resolve_unknown_files(get, folder, upload_state, kept);
    co_await on_disk([&] { sort_entries(kept); });
    co_return kept;
  }

  // The sorting, like the looks, is done on the blocking pool: a large folder's takes a while.
  std::optional<ListingOrder> listing_order;
  std::size_t shown = 0;
  if (first_screen.show) {
    // The first screen's items are the least in the listing's order; only they are looked at yet.
    const auto rows = co_await on_disk([&] {
      listing_order.emplace(entries);
      shown = std::min(first_screen.rows, order.size());
      const auto screen_end = order.begin() + static_cast<std::ptrdiff_t>(shown);
      std::partial_sort(order.begin(), screen_end, order.end(), std::cref(*listing_order));
      std::vector<std::size_t> first(order.begin(), screen_end);
      look(first, 0);
      order.erase(order.begin(), screen_end);
      order.insert(order.begin(), first.begin(), first.end());
      shown = first.size();
      std::vector<FolderEntry> screen;
      screen.reserve(first.size());
      for (std::size_t i : first) screen.push_back(entries[i]);
      return screen;
    });
    first_screen.show(rows);
  }
  co_await on_disk([&] {
    look(order, shown);
    if (!listing_order) listing_order.emplace(entries);
    // The order reads the kinds as the looks found them: a name that turned out a directory (or the other
    // way) takes its place by what it is.
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(), std::cref(*listing_order));
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  co_return sorted;
}

}  // namespace durnavel::browse
