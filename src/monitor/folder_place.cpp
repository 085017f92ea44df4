#include "monitor/folder_place.hpp"

#include <memory>
#include <system_error>

#include "base/failure.hpp"
#include "base/percent_encode.hpp"
#include "monitor/engine_paths.hpp"
#include "syncthing/folder_location.hpp"

namespace durnavel::monitor {

namespace fs = std::filesystem;

PlaceLook look_at_place(const fs::path& place) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(place / syncthing::kFolderMarker, ec))) return {};
  return {.folder = fs::is_directory(place, ec), .marker = false};
}

namespace {

bool is_dir_entry(const nlohmann::json& entry) {
  const auto* type = syncthing::field(entry, "type");
  return type && type->is_string() && type->get_ref<const std::string&>() == "FILE_INFO_TYPE_DIRECTORY";
}

struct AbsentWalk {
  const std::size_t limit;
  std::size_t seen = 0;
  AbsentEntries found{};

  // False once the limit is reached.
  bool take() {
    if (seen == limit) {
      found.complete = false;
      return false;
    }
    ++seen;
    return true;
  }

  void absent(const nlohmann::json& entries, const std::string& prefix) {
    if (!entries.is_array()) return;
    for (const auto& entry : entries) {
      const auto* name = syncthing::field(entry, "name");
      if (!name || !name->is_string()) continue;
      if (!take()) return;
      const std::string rel = prefix + name->get_ref<const std::string&>();
      if (!is_dir_entry(entry)) {
        found.files.push_back(rel);
        continue;
      }
      found.dirs.push_back(rel);
      if (const auto* children = syncthing::field(entry, "children")) absent(*children, rel + "/");
    }
  }

  void walk(const nlohmann::json& entries, const fs::path& dir, const std::string& prefix) {
    if (!entries.is_array()) return;
    for (const auto& entry : entries) {
      const auto* name = syncthing::field(entry, "name");
      if (!name || !name->is_string()) continue;
      if (!take()) return;
      const std::string& text = name->get_ref<const std::string&>();
      const fs::path here = dir / text;
      std::error_code ec;
      const auto status = fs::symlink_status(here, ec);
      const bool dir_entry = is_dir_entry(entry);
      const auto* children = syncthing::field(entry, "children");
      if (!fs::exists(status)) {
        (dir_entry ? found.dirs : found.files).push_back(prefix + text);
        if (dir_entry && children) absent(*children, prefix + text + "/");
      } else if (dir_entry && children && fs::is_directory(status)) {
        walk(*children, here, prefix + text + "/");
      }
    }
  }
};

// Whether the engine's answer for one file says this computer has it: a local entry neither deleted nor
// ignored.
bool held_here(const nlohmann::json& info) {
  const auto* local = syncthing::field(info, "local");
  if (!local || !local->is_object()) return false;
  const auto* name = syncthing::field(*local, "name");
  if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) return false;
  for (const char* flag : {"deleted", "ignored", "invalid"}) {
    const auto* set = syncthing::field(*local, flag);
    if (set && set->is_boolean() && set->get<bool>()) return false;
  }
  return true;
}

MissingCount counted(std::uint64_t files, std::uint64_t dirs, bool complete) {
  return {.missing = files > 0 ? files : dirs, .complete = complete};
}

}  // namespace

AbsentEntries absent_entries(const nlohmann::json& tree, const fs::path& place, std::size_t limit) {
  AbsentWalk walk{limit};
  walk.walk(tree, place, "");
  return std::move(walk.found);
}

Task<MissingCount> count_missing(EngineAccess engine, PrimaryFolder folder, Blocking blocking) {
  const auto text = co_await syncthing::read_or_nothing(engine.get_text_if_running,
                                                        "/rest/db/browse?folder=" + encode_id(folder.id));
  if (!text) co_return MissingCount{.missing = 0, .complete = false};
  // A large index: read and looked at on the pool.
  auto absent = std::make_shared<std::optional<AbsentEntries>>();
  // Named, not a temporary of the co_await's expression: the compiler may destroy such a temporary twice.
  std::function<void()> look = [&text, &folder, absent] {
    const auto tree = nlohmann::json::parse(*text, nullptr, false);
    if (!tree.is_discarded()) *absent = absent_entries(tree, folder.path);
  };
  co_await blocking(std::move(look));
  if (!*absent) co_return MissingCount{.missing = 0, .complete = false};
  const AbsentEntries& found = **absent;
  if (found.files.size() + found.dirs.size() > kMissingConfirmLimit)
    co_return counted(found.files.size(), found.dirs.size(), found.complete);

  // Few: the engine tells which of them this computer had.
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
  bool complete = found.complete;
  for (const auto* list : {&found.files, &found.dirs}) {
    for (const auto& rel : *list) {
      bool missing = true;
      try {
        const auto info = co_await engine.get_if_running("/rest/db/file?folder=" + encode_id(folder.id) +
                                                         "&file=" + syncthing::encode_path(rel));
        missing = held_here(info);
      } catch (const Failure& failure) {
        // Not in the index at all; any other failure leaves it unknown, so counted.
        if (failure.kind() == FailureKind::NotFound) {
          missing = false;
        } else {
          complete = false;
        }
      }
      if (missing) ++(list == &found.files ? files : dirs);
    }
  }
  co_return counted(files, dirs, complete);
}

Task<MarkerVerdict> check_place(EngineAccess engine, PrimaryFolder folder, Blocking blocking,
                                std::optional<std::uint64_t> config_version,
                                std::optional<std::string> moved_to) {
  PlaceLook place;
  std::function<void()> look = [&place, &folder] { place = look_at_place(folder.path); };
  co_await blocking(std::move(look));
  MissingCount count;
  if (place.folder && !place.marker) count = co_await count_missing(engine, folder, blocking);
  if (!place.marker && !moved_to && engine.moved_files_place) {
    // A move that did not end may have left the files at its other place.
    std::function<void()> ask = [&] { moved_to = engine.moved_files_place(folder.path); };
    co_await blocking(std::move(ask));
  }
  MarkerVerdict verdict = decide_marker(false, place, count, moved_to);
  if (!verdict.remake) co_return verdict;

  if (!config_version || !engine.config_version) co_return MarkerVerdict{};
  bool changed = false;
  std::error_code ec;
  std::function<void()> make = [&] {
    // Checked at the last moment: a move that paused the folder since it was read has changed it.
    changed = engine.config_version() != *config_version;
    if (!changed) fs::create_directory(fs::path(folder.path) / syncthing::kFolderMarker, ec);
  };
  co_await blocking(std::move(make));
  if (changed) co_return MarkerVerdict{};
  verdict.remake = false;
  if (ec) co_return verdict;  // stays stopped, with nothing missing
  try {
    co_await engine.request(syncthing::Method::Post, paths::folder_scan(folder.id), std::nullopt);
  } catch (const Failure&) {
    // A folder still stopped for another reason answers its scan with that reason: the refresh tells it.
  }
  verdict.stopped.reset();
  co_return verdict;
}

Task<MarkerVerdict> check_mended_place(EngineAccess engine, PrimaryFolder folder, Blocking blocking,
                                       std::optional<StopReason> engine_stop) {
  if (!stopped_on_place(engine_stop)) co_return MarkerVerdict{};
  PlaceLook place;
  std::function<void()> look = [&place, &folder] { place = look_at_place(folder.path); };
  co_await blocking(std::move(look));
  MissingCount count{.missing = 0, .complete = false};
  if (place.folder && place.marker) count = co_await count_missing(engine, folder, blocking);
  MarkerVerdict verdict = decide_mended(place, count);
  if (!verdict.rescan) co_return verdict;
  try {
    co_await engine.request(syncthing::Method::Post, paths::folder_scan(folder.id), std::nullopt);
  } catch (const Failure&) {
    // A folder still stopped for another reason answers its scan with that reason: the status tells it.
  }
  co_return verdict;
}

}  // namespace durnavel::monitor
