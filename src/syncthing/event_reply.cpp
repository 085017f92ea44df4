#include "syncthing/event_reply.hpp"

#include <fmt/format.h>

#include <limits>

namespace durnavel::syncthing {

namespace {

// The id of an event when it is an integer that fits a signed 64-bit value.
std::optional<std::int64_t> event_id(const Json& event) {
  const auto id = event.find("id");
  if (id == event.end()) return std::nullopt;
  if (id->is_number_unsigned()) {
    const auto value = id->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (id->is_number_integer()) return id->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> text_member(const Json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// A LocalChangeDetected or RemoteChangeDetected event's item; nullopt without a folder or a path.
std::optional<DiskChange> disk_change(const Json& data) {
  auto folder = text_member(data, "folder");
  auto path = text_member(data, "path");
  if (!folder || !path) return std::nullopt;
  return DiskChange{std::move(*folder), std::move(*path), text_member(data, "type") == "dir",
                    text_member(data, "action") == "deleted"};
}

}  // namespace

void follow_engine(EventCursor& cursor, std::uint64_t engine_generation) {
  if (cursor.engine_generation == engine_generation) return;
  cursor.engine_generation = engine_generation;
  cursor.since = 0;
}

std::string events_path(std::int64_t since, std::chrono::seconds hold) {
  return fmt::format("/rest/events?since={}&timeout={}&events={}", since, hold.count(), kSubscribedEvents);
}

std::optional<std::string> first_download(const Json& data) {
  if (!data.is_object() || data.empty()) return std::nullopt;
  const Json& files = data.begin().value();  // objects keep their members ordered by key
  if (!files.is_object() || files.empty()) return std::nullopt;
  return files.begin().key();
}

std::optional<std::string> current_file_name(const std::optional<std::string>& item) {
  if (!item) return std::nullopt;
  const auto slash = item->rfind('/');
  return slash == std::string::npos ? *item : item->substr(slash + 1);
}

ReplyActions handle_events_reply(EventCursor& cursor, const Json& reply) {
  ReplyActions actions;
  if (reply.is_array()) {
    for (const Json& event : reply) {
      if (!event.is_object()) continue;
      if (const auto id = event_id(event); id && *id > cursor.since) {
        // The engine numbers the events of one subscription 1, 2, 3...: a jump means some were dropped.
        if (*id - cursor.since > 1) actions.events_lost = true;
        cursor.since = *id;
      }
      const std::string type = text_member(event, "type").value_or("");
      static const Json kNoData;
      const auto data_member = event.find("data");
      const Json& data = data_member == event.end() ? kNoData : *data_member;

      if (type == "ItemStarted") {
        if (auto item = text_member(data, "item")) cursor.current_item = std::move(item);
      } else if (type == "ItemFinished") {
        actions.content_changed = true;
        const auto item = text_member(data, "item");
        if (item && cursor.current_item == item) cursor.current_item.reset();
      } else if (type == "DownloadProgress") {
        if (auto file = first_download(data)) cursor.current_item = std::move(file);
      } else if (type == "FolderErrors" || type == "LocalIndexUpdated" || type == "RemoteIndexUpdated") {
        actions.content_changed = true;
      } else if (type == "ConfigSaved") {
        actions.config_saved = true;
      } else if (type == "LocalChangeDetected" || type == "RemoteChangeDetected") {
        if (auto change = disk_change(data)) actions.disk_changes.push_back(std::move(*change));
      }
    }
  }
  actions.current_file = current_file_name(cursor.current_item);
  return actions;
}

}  // namespace durnavel::syncthing
