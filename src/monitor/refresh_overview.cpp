#include "monitor/refresh_overview.hpp"

#include "base/failure.hpp"
#include "monitor/conflict_copies.hpp"
#include "monitor/engine_paths.hpp"
#include "monitor/folder_identity_check.hpp"
#include "monitor/overview_decision.hpp"
#include "monitor/primary_folder.hpp"
#include "syncthing/engine_read.hpp"

namespace durnavel::monitor {

namespace {

// Reads the engine; nullopt when one of the reads that the state rests on failed.
Task<std::optional<SyncOverview>> read_overview(EngineAccess engine,
                                                std::chrono::steady_clock::time_point started, Clock clock,
                                                std::optional<std::string> current_file,
                                                PrimaryFolderMemo* memo, ConflictCopiesMemo* conflicts,
                                                Blocking blocking, std::optional<std::string> moved_to) {
  std::optional<PrimaryFolder> folder;
  nlohmann::json folder_status;
  nlohmann::json connections;
  MarkerVerdict place;
  IdentityVerdict identity;
  try {
    // Before the folder is read: a change since (a move pausing it) keeps the marker from being made.
    const std::optional<std::uint64_t> config_version =
        engine.config_version ? std::optional(engine.config_version()) : std::nullopt;
    folder = co_await primary_folder(engine, memo);
    if (!folder) {
      SyncOverview not_set_up;
      not_set_up.state = SyncState::NotSetUp;  // no folder: no texts, not even the current file
      co_return not_set_up;
    }
    // First: another folder at the place must be paused before anything asks the engine to scan it.
    if (blocking) {
      identity = co_await check_identity(engine, *folder, blocking);
      if (identity.held) folder->paused = true;
      if (identity.resumed) folder->paused = false;
    }
    // Before the folder's status: a marker made again has been scanned by then.
    if (blocking && !folder->paused)
      place = co_await check_place(engine, *folder, blocking, config_version, std::move(moved_to));
    folder_status = co_await engine.get_if_running(paths::folder_status(folder->id));
    // The engine looks again at a place it found missing only at its own slow schedule.
    if (blocking && !folder->paused && !place.stopped) {
      place = co_await check_mended_place(engine, *folder, blocking, folder_stopped(folder_status));
      if (place.rescan) folder_status = co_await engine.get_if_running(paths::folder_status(folder->id));
    }
    if (folder->peer) connections = co_await engine.get_if_running(std::string(paths::kConnections));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }

  StateInputs inputs;
  // Paused by the program, not the user: told as a problem with its reason.
  inputs.paused = folder->paused && !identity.held;
  inputs.to_download = to_download_of(folder_status);
  if (folder->peer) {
    inputs.connected = peer_connected(connections, *folder->peer);
    if (auto completion = co_await syncthing::read_or_nothing(engine.get_if_running,
                                                              paths::completion(folder->id, *folder->peer))) {
      inputs.to_upload = to_upload_of(*completion);
    }
  }
  nlohmann::json item_errors;
  if (auto errors =
          co_await syncthing::read_or_nothing(engine.get_if_running, paths::folder_errors(folder->id))) {
    item_errors = std::move(*errors);
    inputs.problems = problems_of(item_errors);
  }
  // The engine reports no error for a conflict copy, yet the folder is not all in order while one is there.
  const auto* sequence = syncthing::field(folder_status, "sequence");
  const std::uint64_t index_sequence =
      sequence && sequence->is_number_integer() ? sequence->get<std::uint64_t>() : 0;
  // The folder is walked again only once it has settled after its index changed (while files arrive the last
  // count stands), and off the runtime's threads where the blocking pool is given.
  const auto* engine_state = syncthing::field(folder_status, "state");
  const bool settled = !engine_state || !engine_state->is_string() ||
                       engine_state->get<std::string>() == "idle" ||
                       engine_state->get<std::string>() == "error";
  std::optional<std::uint64_t> conflict_count;
  if (conflicts) conflict_count = conflicts->kept(folder->path, index_sequence, settled);
  if (!conflict_count) {
    std::uint64_t walked = 0;
    std::function<void()> walk = [&] {
      walked =
          conflicts ? conflicts->count(folder->path, index_sequence) : count_conflict_copies(folder->path);
    };
    if (blocking)
      co_await blocking(std::move(walk));
    else
      walk();
    conflict_count = walked;
  }
  inputs.problems += *conflict_count;
  const std::optional<StopReason> stopped = identity.held ? StopReason::FolderReplaced
                                            : place.stopped
                                                ? place.stopped
                                                : stop_reason(folder_status, item_errors, inputs.connected);
  inputs.stopped = stopped.has_value();
  inputs.since_started = clock.monotonic() - started;

  SyncOverview overview;
  overview.state = decide_state(inputs);
  overview.to_download = inputs.to_download;
  overview.to_upload = inputs.to_upload;
  overview.problems = problem_count(inputs);
  overview.current_file = std::move(current_file);
  overview.folder_path = folder->path;
  overview.folder_id = folder->id;
  if (overview.state == SyncState::Problems) {
    overview.stopped = stopped;
    if (identity.held) {
      overview.missing = identity.missing;
    } else if (place.stopped) {
      overview.missing = place.missing;
      overview.moved_to = std::move(place.moved_to);
    }
  }
  co_return overview;
}

}  // namespace

Task<SyncOverview> compute_overview(EngineAccess engine, std::chrono::steady_clock::time_point started,
                                    Clock clock, std::optional<std::string> current_file,
                                    PrimaryFolderMemo* memo, ConflictCopiesMemo* conflicts, Blocking blocking,
                                    std::optional<std::string> moved_to) {
  auto read = co_await read_overview(engine, started, clock, std::move(current_file), memo, conflicts,
                                     std::move(blocking), std::move(moved_to));
  SyncOverview overview = read ? std::move(*read) : SyncOverview{};
  overview.checked_at = epoch_millis(clock.wall());
  co_return overview;
}

Task<void> refresh_overview(MonitorState& monitor, EngineAccess engine, shell::Shell& shell, Clock clock,
                            std::optional<std::string> current_file) {
  const auto ticket = monitor.begin_refresh();
  const auto overview = co_await compute_overview(engine, monitor.started(), clock, std::move(current_file),
                                                  &monitor.folder_memo(), &monitor.conflict_memo(),
                                                  monitor.blocking(), monitor.moved_to());
  if (const auto watch = monitor.place_watch(); watch && overview.folder_path)
    watch->watch(*overview.folder_path);
  monitor.publish(ticket, overview, shell);
}

Task<void> refresh_overview(App& app, std::optional<std::string> current_file) {
  auto engine = app.state().try_get<EngineAccess>();
  auto monitor = app.state().try_get<MonitorState>();
  if (!engine || !monitor) co_return;
  co_await refresh_overview(*monitor, *engine, app.shell(), Clock{}, std::move(current_file));
}

}  // namespace durnavel::monitor
