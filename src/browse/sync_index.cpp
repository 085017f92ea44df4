#include "browse/sync_index.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "browse/need_list_reader.hpp"
#include "browse/synced_path.hpp"
#include "syncthing/rest_reply.hpp"

namespace durnavel::browse {

using nlohmann::json;

namespace {

bool begins_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

template <typename Set>
bool any_below(const Set& keys, std::string_view prefix) {
  for (const auto& key : keys) {
    if (begins_with(key, prefix)) return true;
  }
  return false;
}

constexpr std::string_view kNeedLists[] = {"progress", "queued", "rest"};
constexpr std::string_view kRemoteNeedLists[] = {"files"};

void add_errors(const std::string& text, SyncIndex& index) {
  json reply;
  try {
    reply = syncthing::parse_reply_text(text);
  } catch (const Failure&) {
    return;  // as a failed read
  }
  const json* list = syncthing::field(reply, "errors");
  if (!list || !list->is_array()) return;
  for (const auto& element : *list) {
    const json* path = syncthing::field(element, "path");
    if (!path || !path->is_string()) continue;
    const json* error = syncthing::field(element, "error");
    const std::string error_text = error && error->is_string() ? error->get<std::string>() : std::string();
    index.errors[normalize_rel_path(path->get_ref<const std::string&>())] = classify_error(error_text);
  }
}

}  // namespace

SyncIndex sync_index_from(const SyncIndexReplies& replies) {
  SyncIndex index;
  const auto need = replies.need ? read_need_lists(*replies.need, kNeedLists) : std::nullopt;
  if (!need) {
    index.incomplete = true;
  } else {
    std::size_t count = 0;
    const auto take = [&](std::vector<NeedItem>& items, std::unordered_set<std::string>& into) {
      count += items.size();
      for (auto& item : items) {
        if (item.is_dir) index.dirs.insert(item.key);
        into.insert(std::move(item.key));
      }
    };
    auto lists = std::move(*need);
    take(lists[0], index.downloading);
    take(lists[1], index.queued);
    take(lists[2], index.queued);
    if (count >= kSyncIndexPageSize) index.incomplete = true;
  }

  if (replies.remote_need) {
    if (auto remote = read_need_lists(*replies.remote_need, kRemoteNeedLists)) {
      auto& files = remote->front();
      if (files.size() >= kSyncIndexPageSize) index.incomplete = true;
      for (auto& item : files) index.upload.insert(std::move(item.key));
    }
  }

  if (replies.errors) add_errors(*replies.errors, index);
  return index;
}

std::size_t sync_index_readers(std::size_t kept_connections, std::size_t claimed) {
  const std::size_t free = kept_connections > claimed ? kept_connections - claimed : 0;
  return std::clamp<std::size_t>(free, 1, kSyncIndexReads);
}

Task<SyncIndex> build_sync_index(const syncthing::EngineGetText& get_text, const std::string& folder_id,
                                 const std::optional<std::string>& peer, std::size_t readers) {
  const std::string folder = syncthing::encode_path(folder_id);
  const std::string per_page = std::to_string(kSyncIndexPageSize);

  // The reads are independent: the engine answers them side by side, as many as `readers` allows.
  std::vector<std::string> paths{"/rest/db/need?folder=" + folder + "&page=1&perpage=" + per_page};
  if (peer) {
    paths.push_back("/rest/db/remoteneed?folder=" + folder + "&device=" + syncthing::encode_path(*peer) +
                    "&page=1&perpage=" + per_page);
  }
  paths.push_back("/rest/folder/errors?folder=" + folder);
  auto texts = co_await syncthing::read_all_or_nothing(get_text, std::move(paths), readers);
  SyncIndexReplies replies{std::move(texts.front()), std::nullopt, std::move(texts.back())};
  if (peer) replies.remote_need = std::move(texts[1]);
  co_return sync_index_from(replies);
}

std::optional<FileSyncState> file_state(const SyncIndex& index, const std::string& key,
                                        const FileSyncState& upload_state) {
  if (auto error = index.errors.find(key); error != index.errors.end()) {
    return FileSyncState::error(error->second);
  }
  if (index.downloading.count(key)) return FileSyncState{FileSyncState::Kind::Downloading};
  if (index.queued.count(key)) return FileSyncState{FileSyncState::Kind::Queued};
  if (index.upload.count(key)) return upload_state;
  return std::nullopt;
}

FileSyncState dir_state(const SyncIndex& index, std::string_view dir_path,
                        const FileSyncState& upload_state) {
  std::string prefix(dir_path);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix += '/';
  for (const auto& [key, reason] : index.errors) {
    if (begins_with(key, prefix)) return FileSyncState::error(reason);
  }
  if (any_below(index.downloading, prefix)) return {FileSyncState::Kind::Downloading};
  if (any_below(index.queued, prefix)) return {FileSyncState::Kind::Queued};
  if (any_below(index.upload, prefix)) return upload_state;
  return {index.incomplete ? FileSyncState::Kind::Unknown : FileSyncState::Kind::Synced};
}

}  // namespace durnavel::browse
