#pragma once
// What the sync event loop makes of one answer of the engine's event long poll, as a pure state machine:
// the cursor (highest event id, item in transfer, engine process) in, the actions (the folder's content
// changed, the current file for the overview refresh) out.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syncthing/remade_folders.hpp"

namespace durnavel::syncthing {

using Json = nlohmann::json;

// How long the engine holds a poll with nothing to report while the page lists the folder (the window is
// shown). Shorter than the 15 s after which the engine closes an idle connection, with room to spare: the
// overview refresh after each poll then reaches every kept connection before the engine closes it
// (RestConnections), so an idle main screen's listings find them open.
inline constexpr std::chrono::seconds kEventPollHold{12};
// The hold while nothing but the loop reads the engine (the window is hidden): no listing needs the kept
// connections open, and each poll's end wakes the engine, the program and the page for a refresh that
// finds nothing new. An event still ends the poll at once. Short enough that the page, told of each
// refresh, never says the folder was last checked a minute ago.
inline constexpr std::chrono::seconds kEventPollHoldQuiet{45};

// The event types the loop asks for, in this order, joined by commas. The last two report each item changed
// on disk, which tells a directory deleted and made again.
inline constexpr std::string_view kSubscribedEvents =
    "DownloadProgress,ItemStarted,ItemFinished,StateChanged,FolderSummary,FolderCompletion,FolderErrors,"
    "DeviceConnected,DeviceDisconnected,FolderPaused,FolderResumed,ConfigSaved,LocalIndexUpdated,"
    "RemoteIndexUpdated,LocalChangeDetected,RemoteChangeDetected";

struct EventCursor {
  std::int64_t since = 0;                   // highest event id seen so far
  std::optional<std::string> current_item;  // folder-relative path of the item last reported in transfer
  std::uint64_t engine_generation = 0;      // which engine process the ids belong to
};

struct ReplyActions {
  bool content_changed = false;             // at most once per answer
  std::optional<std::string> current_file;  // for the refresh: the last component of current_item
  bool config_saved = false;                // the engine saved its configuration
  std::vector<DiskChange> disk_changes;     // items changed on disk, in the order reported
  // An id was skipped: the engine dropped events since the last answer (its buffer overflowed).
  bool events_lost = false;
};

// Event ids start again at 1 in a new engine process: when the manager's engine generation moved on, the
// cursor starts again from 0.
void follow_engine(EventCursor& cursor, std::uint64_t engine_generation);

// "/rest/events?since={since}&timeout={hold in seconds}&events={kSubscribedEvents}".
std::string events_path(std::int64_t since, std::chrono::seconds hold = kEventPollHold);

// Applies one answer (anything but an array counts as an empty one) and says what to do.
ReplyActions handle_events_reply(EventCursor& cursor, const Json& reply);

// The current file name handed to the refresh: the text after the last "/" of `item` (the whole text
// without one, empty when it ends with "/"), or nullopt without an item.
std::optional<std::string> current_file_name(const std::optional<std::string>& item);

// The file of a DownloadProgress event's data: the first file (smallest name) of the first folder
// (smallest id); nullopt when the data has no such pair.
std::optional<std::string> first_download(const Json& data);

}  // namespace durnavel::syncthing
