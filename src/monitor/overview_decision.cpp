#include "monitor/overview_decision.hpp"

#include <algorithm>
#include <string>

#include "browse/file_sync_state.hpp"
#include "syncthing/engine_read.hpp"

namespace durnavel::monitor {

namespace {

// A count is a non-negative JSON integer; anything else counts as 0.
std::uint64_t count_of(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    return signed_value < 0 ? 0 : static_cast<std::uint64_t>(signed_value);
  }
  return 0;
}

}  // namespace

std::uint64_t to_download_of(const nlohmann::json& folder_status) {
  if (const auto* total = syncthing::field(folder_status, "needTotalItems")) return count_of(*total);
  if (const auto* files = syncthing::field(folder_status, "needFiles")) return count_of(*files);
  return 0;
}

bool peer_connected(const nlohmann::json& connections, std::string_view peer) {
  const auto* all = syncthing::field(connections, "connections");
  const auto* device = all ? syncthing::field(*all, std::string(peer).c_str()) : nullptr;
  const auto* connected = device ? syncthing::field(*device, "connected") : nullptr;
  return connected && connected->is_boolean() && connected->get<bool>();
}

std::uint64_t to_upload_of(const nlohmann::json& completion) {
  const auto* need = syncthing::field(completion, "needItems");
  return need ? count_of(*need) : 0;
}

std::uint64_t problems_of(const nlohmann::json& folder_errors) {
  const auto* errors = syncthing::field(folder_errors, "errors");
  return errors && errors->is_array() ? errors->size() : 0;
}

std::optional<StopReason> folder_stopped(const nlohmann::json& folder_status) {
  const auto* error = syncthing::field(folder_status, "error");
  const std::string text = error && error->is_string() ? error->get<std::string>() : std::string();
  if (!text.empty()) return stop_reason_of(text);
  const auto* state = syncthing::field(folder_status, "state");
  if (state && state->is_string() && state->get<std::string>() == "error") return StopReason::Other;
  return std::nullopt;
}

StopReason stop_reason_of(std::string_view engine_error) {
  if (engine_error.starts_with("folder marker missing")) return StopReason::MarkerMissing;
  if (engine_error.starts_with("folder path")) return StopReason::FolderMissing;
  // The same words as a file's own error. Before the ignores: a full disk's text names a path, which may
  // hold any word.
  if (browse::classify_error(engine_error) == browse::ErrorReason::DiskFull) return StopReason::DiskFull;
  if (engine_error.find("ignore") != std::string_view::npos) return StopReason::Ignores;
  return StopReason::Other;
}

bool disk_full_in(const nlohmann::json& folder_errors) {
  const auto* errors = syncthing::field(folder_errors, "errors");
  if (!errors || !errors->is_array()) return false;
  return std::any_of(errors->begin(), errors->end(), [](const nlohmann::json& item) {
    const auto* text = syncthing::field(item, "error");
    return text && text->is_string() &&
           stop_reason_of(text->get_ref<const std::string&>()) == StopReason::DiskFull;
  });
}

std::optional<StopReason> stop_reason(const nlohmann::json& folder_status,
                                      const nlohmann::json& folder_errors, bool connected) {
  if (auto stopped = folder_stopped(folder_status)) return stopped;
  if (connected && disk_full_in(folder_errors)) return StopReason::DiskFull;
  return std::nullopt;
}

SyncState decide_state(const StateInputs& in) {
  if (in.paused) return SyncState::Paused;
  // Stopped here, whatever the connection: nothing leaves this computer until the error is cleared.
  if (in.stopped) return SyncState::Problems;
  if (in.connected) {
    if (in.problems > 0) return SyncState::Problems;
    if (in.to_download == 0 && in.to_upload == 0) return SyncState::UpToDate;
    return SyncState::Syncing;
  }
  // Whole seconds, so 9.9 s is still within the grace.
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(in.since_started);
  return whole_seconds < kConnectingGrace ? SyncState::Connecting : SyncState::Offline;
}

std::uint64_t problem_count(const StateInputs& in) {
  return in.stopped && !in.paused ? std::max<std::uint64_t>(in.problems, 1) : in.problems;
}

MarkerVerdict decide_marker(bool paused, const PlaceLook& place, const MissingCount& count,
                            const std::optional<std::string>& moved_to) {
  MarkerVerdict verdict;
  if (paused || (place.folder && place.marker)) return verdict;
  verdict.stopped = place.folder ? StopReason::MarkerMissing : StopReason::FolderMissing;
  if (!place.folder) {
    verdict.moved_to = moved_to;
    return verdict;
  }
  verdict.missing = count.missing;
  if (count.missing > 0) verdict.moved_to = moved_to;
  verdict.remake = count.complete && count.missing == 0;
  return verdict;
}

bool stopped_on_place(std::optional<StopReason> engine_stop) {
  return engine_stop == StopReason::MarkerMissing || engine_stop == StopReason::FolderMissing;
}

MarkerVerdict decide_mended(const PlaceLook& place, const MissingCount& count) {
  MarkerVerdict verdict;
  if (!place.folder || !place.marker) return verdict;
  if (count.missing > 0) {
    verdict.stopped = StopReason::MarkerMissing;
    verdict.missing = count.missing;
    return verdict;
  }
  verdict.rescan = count.complete;
  return verdict;
}

}  // namespace durnavel::monitor
