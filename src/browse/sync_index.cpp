#include "browse/sync_index.hpp"

#include "base/unicode_text.hpp"
#include "browse/synced_path.hpp"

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

}  // namespace

std::vector<std::pair<std::string, bool>> need_items(const json* list) {
  std::vector<std::pair<std::string, bool>> items;
  if (!list || !list->is_array()) return items;
  items.reserve(list->size());
  for (const auto& element : *list) {
    const json* name = syncthing::field(element, "name");
    if (!name || !name->is_string()) continue;
    const json* type = syncthing::field(element, "type");
    const std::string type_text = type ? unicode::to_lower(type->dump()) : std::string();
    items.emplace_back(normalize_rel_path(name->get_ref<const std::string&>()),
                       type_text.find("directory") != std::string::npos);
  }
  return items;
}

Task<SyncIndex> build_sync_index(const syncthing::EngineGet& get, const std::string& folder_id,
                                 const std::optional<std::string>& peer) {
  SyncIndex index;
  const std::string folder = syncthing::encode_path(folder_id);
  const std::string per_page = std::to_string(kSyncIndexPageSize);

  // The reads are independent: the engine answers them side by side.
  std::vector<std::string> paths{"/rest/db/need?folder=" + folder + "&page=1&perpage=" + per_page};
  if (peer) {
    paths.push_back("/rest/db/remoteneed?folder=" + folder + "&device=" + syncthing::encode_path(*peer) +
                    "&page=1&perpage=" + per_page);
  }
  paths.push_back("/rest/folder/errors?folder=" + folder);
  auto replies = co_await syncthing::read_all_or_nothing(get, std::move(paths), 3);
  auto& need = replies.front();
  auto& errors = replies.back();

  if (!need) {
    index.incomplete = true;
  } else {
    std::size_t count = 0;
    const auto take = [&](const char* list, std::unordered_set<std::string>& into) {
      for (auto& [key, is_dir] : need_items(syncthing::field(*need, list))) {
        ++count;
        if (is_dir) index.dirs.insert(key);
        into.insert(std::move(key));
      }
    };
    take("progress", index.downloading);
    take("queued", index.queued);
    take("rest", index.queued);
    if (count >= kSyncIndexPageSize) index.incomplete = true;
  }

  if (peer) {
    if (auto& remote = replies[1]) {
      auto items = need_items(syncthing::field(*remote, "files"));
      if (items.size() >= kSyncIndexPageSize) index.incomplete = true;
      for (auto& item : items) index.upload.insert(std::move(item.first));
    }
  }

  const json* list = errors ? syncthing::field(*errors, "errors") : nullptr;
  if (list && list->is_array()) {
    for (const auto& element : *list) {
      const json* path = syncthing::field(element, "path");
      if (!path || !path->is_string()) continue;
      const json* error = syncthing::field(element, "error");
      const std::string error_text = error && error->is_string() ? error->get<std::string>() : std::string();
      index.errors[normalize_rel_path(path->get_ref<const std::string&>())] = classify_error(error_text);
    }
  }
  co_return index;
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
