#include "monitor/sync_overview.hpp"

namespace durnavel::monitor {

namespace {
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json to_json(const SyncOverview& overview) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["state"] = to_string(overview.state);
  json["toDownload"] = overview.to_download;
  json["toUpload"] = overview.to_upload;
  json["problems"] = overview.problems;
  json["currentFile"] = text_or_null(overview.current_file);
  json["folderPath"] = text_or_null(overview.folder_path);
  json["folderId"] = text_or_null(overview.folder_id);
  json["checkedAt"] = overview.checked_at;
  json["stopped"] = overview.stopped ? nlohmann::ordered_json(to_string(*overview.stopped))
                                     : nlohmann::ordered_json(nullptr);
  json["missing"] = overview.missing;
  json["movedTo"] = text_or_null(overview.moved_to);
  return json;
}

bool page_hears(const SyncOverview& next, const std::optional<SyncOverview>& told) {
  if (!told) return true;
  SyncOverview at_told_time = next;
  at_told_time.checked_at = told->checked_at;
  if (at_told_time != *told) return true;
  return next.checked_at < told->checked_at || next.checked_at - told->checked_at >= kCheckTimeToldAfterMs;
}

bool tray_differs(const SyncOverview& a, const SyncOverview& b) {
  return a.state != b.state || a.to_download != b.to_download || a.problems != b.problems ||
         a.stopped != b.stopped || a.missing != b.missing || a.moved_to != b.moved_to;
}

}  // namespace durnavel::monitor
