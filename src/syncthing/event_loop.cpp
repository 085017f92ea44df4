#include "syncthing/event_loop.hpp"

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/percent_encode.hpp"
#include "syncthing/event_reply.hpp"
#include "syncthing/remade_folders.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {

namespace {

// The refresh never ends the loop: its failure is logged and the loop goes on.
Task<void> refresh_overview(const OverviewRefresh& refresh, std::optional<std::string> current_file) {
  if (!refresh) co_return;
  try {
    co_await refresh(std::move(current_file));
  } catch (const std::exception& e) {
    log::warn(log::target::syncthing, "overview refresh failed: {}", e.what());
  }
}

// Starts the folder's file watcher again, the one way the engine's REST API offers: the watcher switched off
// and on, each a restart of the folder. Only the watcher setting is written, which nobody else changes;
// an engine left with it off by a failure here gets it back from the option push at its next start.
Task<void> restart_watcher(SyncthingManager& manager, const std::string& folder) {
  const std::string path = "/rest/config/folders/" + encode_id(folder);
  // Named: g++ 12 destroys a braced temporary in co_await twice.
  Json off = Json{{"fsWatcherEnabled", false}};
  Json on = Json{{"fsWatcherEnabled", true}};
  co_await manager.request(Method::Patch, path, std::move(off));
  co_await manager.request(Method::Patch, path, std::move(on));
}

// Folders holding a directory deleted and made again get a new watcher, which sees that directory.
Task<void> restart_lost_watchers(SyncthingManager& manager, RemadeFolders& remade) {
  for (const auto& folder : remade.due(RemadeFolders::Clock::now())) {
    try {
      co_await restart_watcher(manager, folder);
      log::info(log::target::syncthing, "restarted the file watcher of folder {}: a directory was made again",
                folder);
      remade.restarted(folder, RemadeFolders::Clock::now());
    } catch (const std::exception& e) {
      log::warn(log::target::syncthing, "could not restart the file watcher of folder {}: {}", folder,
                e.what());
      remade.failed(folder, RemadeFolders::Clock::now());
    }
  }
}

}  // namespace

Task<void> event_loop(SyncthingManager& manager) {
  EventCursor cursor;
  RemadeFolders remade;
  std::uint64_t watched_generation = manager.engine_generation();
  for (;;) {
    const OverviewRefresh refresh = manager.overview_refresh();
    const std::chrono::seconds hold = manager.quiet() ? kEventPollHoldQuiet : kEventPollHold;
    // Asked again for the repeated call of a heal: a new engine numbers its events from 1.
    const PathSource poll_path = [&cursor, &manager, hold] {
      follow_engine(cursor, manager.engine_generation());
      return events_path(cursor.since, hold);
    };
    const auto poll_limit = hold + manager.request_limit();
    std::optional<Json> reply;
    std::optional<Failure> no_response;
    try {
      reply = co_await manager.request(Method::Get, poll_path(), std::nullopt, poll_limit);
    } catch (const Failure& failure) {
      // A failed poll is not logged: the refresh shows the state, and the next poll tries again.
      if (failure.kind() == FailureKind::EngineUnreachable) no_response = failure;
    } catch (const std::exception&) {
    }
    if (no_response) {
      // The engine has stopped answering: the overview says so now, not only once the heal (which may
      // start a new engine) is done. Then the poll is healed and repeated once, as a self-healing request.
      manager.note_config_changed();
      co_await refresh_overview(refresh, std::nullopt);
      try {
        co_await manager.heal(*no_response);
        reply = co_await manager.request(Method::Get, poll_path(), std::nullopt, poll_limit);
      } catch (const std::exception&) {
      }
    }
    if (!reply) {
      manager.note_config_changed();  // what the engine holds now is unknown
      co_await refresh_overview(refresh, std::nullopt);
      co_await sleep_for(kPollFailurePause);
      continue;
    }
    const ReplyActions actions = handle_events_reply(cursor, *reply);
    if (cursor.engine_generation != watched_generation) {
      remade.forget_all();  // a new engine watches everything afresh
      watched_generation = cursor.engine_generation;
    }
    if (actions.events_lost) remade.events_lost();
    for (const auto& change : actions.disk_changes) remade.note(change);
    co_await restart_lost_watchers(manager, remade);
    if (actions.config_saved) manager.note_config_changed();
    if (actions.content_changed) {
      if (const ContentChanged changed = manager.content_changed()) changed();
    }
    co_await refresh_overview(refresh, actions.current_file);
  }
}

void start_sync_event_loop(Runtime& runtime, SyncthingManager& manager) {
  runtime.spawn(event_loop(manager), log::target::syncthing);
}

}  // namespace durnavel::syncthing
