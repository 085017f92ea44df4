#include "syncthing/event_loop.hpp"

#include "base/failure.hpp"
#include "base/log.hpp"
#include "syncthing/event_reply.hpp"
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

}  // namespace

Task<void> event_loop(SyncthingManager& manager) {
  EventCursor cursor;
  for (;;) {
    const OverviewRefresh refresh = manager.overview_refresh();
    // Asked again for the repeated call of a heal: a new engine numbers its events from 1.
    const PathSource poll_path = [&cursor, &manager] {
      follow_engine(cursor, manager.engine_generation());
      return events_path(cursor.since);
    };
    const auto poll_limit = kEventPollHold + manager.request_limit();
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
