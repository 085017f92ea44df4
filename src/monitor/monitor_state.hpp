#pragma once
// The long-lived state of the monitor: the latest overview, the tray items that follow it, and the instant
// of start-up from which a peer that is not connected counts as connecting rather than offline.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "monitor/conflict_copies.hpp"
#include "monitor/folder_place.hpp"
#include "monitor/place_watch.hpp"
#include "monitor/primary_folder.hpp"
#include "monitor/sync_overview.hpp"
#include "monitor/tray_status.hpp"
#include "shell/shell.hpp"

namespace durnavel::monitor {

class MonitorState {
 public:
  explicit MonitorState(std::chrono::steady_clock::time_point started) : started_(started) {}
  MonitorState(const MonitorState&) = delete;
  MonitorState& operator=(const MonitorState&) = delete;

  std::chrono::steady_clock::time_point started() const { return started_; }
  // What the refreshes remember of the engine's configuration between them.
  PrimaryFolderMemo& folder_memo() { return folder_memo_; }
  // The folder's conflict copies as last counted.
  ConflictCopiesMemo& conflict_memo() { return conflict_memo_; }

  // How the refreshes look at the folder's place off the runtime's thread; without it they do not look.
  void set_blocking(Blocking blocking);
  Blocking blocking() const;
  // Where a move left the folder's files, told with them while they are missing at the folder's place.
  void set_moved_to(std::optional<std::string> place);
  std::optional<std::string> moved_to() const;
  // Told the folder's place after each refresh, so that a change there starts the next one at once.
  void set_place_watch(std::shared_ptr<PlaceWatch> watch);
  std::shared_ptr<PlaceWatch> place_watch() const;

  // Told each overview that goes out, on the refresh's thread, under the lock that orders them: it must
  // only hand the overview on (replaces any observer set before).
  void set_overview_observer(std::function<void(const SyncOverview&)> observer);

  // The tray menu's status line and pause item (each replaces any item set before).
  void set_status_item(std::shared_ptr<shell::MenuItem> item);
  void set_pause_item(std::shared_ptr<shell::MenuItem> item);

  // A copy of the latest overview.
  SyncOverview overview_snapshot() const;

  // Refreshes run side by side and may finish in any order. Each takes a ticket when it starts; publish()
  // keeps a result only when no refresh that started later has been kept already, so neither the stored
  // overview, nor the page, nor the tray ever goes back to an older result.
  std::uint64_t begin_refresh();

  // Stores the overview of refresh `ticket`, emits `sync:overview` when the page must hear of it (page_hears)
  // and, when the state, toDownload or
  // problems differ from what the tray shows, rewrites the tray. Returns false when the result was dropped
  // because a later refresh was kept first. It is store() then announce().
  bool publish(std::uint64_t ticket, const SyncOverview& overview, shell::Shell& shell);

  // publish()'s two steps, which two refreshes on two threads may interleave: a result stored before a
  // later one may reach announce() after it. store() returns false when a later refresh was stored first;
  // announce() tells nothing once a later refresh has gone out.
  bool store(std::uint64_t ticket, const SyncOverview& overview);
  void announce(std::uint64_t ticket, const SyncOverview& overview, shell::Shell& shell);

 private:
  const std::chrono::steady_clock::time_point started_;
  PrimaryFolderMemo folder_memo_;
  ConflictCopiesMemo conflict_memo_;
  std::atomic<std::uint64_t> next_ticket_{1};

  mutable std::mutex place_mutex_;
  Blocking blocking_;
  std::optional<std::string> moved_to_;
  std::shared_ptr<PlaceWatch> place_watch_;

  mutable std::mutex overview_mutex_;
  SyncOverview overview_;
  std::uint64_t stored_ticket_ = 0;

  // Held while an overview goes out to the page and the tray, so that two of them never interleave.
  std::mutex publish_mutex_;
  TrayItems items_;
  std::function<void(const SyncOverview&)> observer_;
  std::uint64_t published_ticket_ = 0;
  SyncOverview shown_in_tray_;
  std::optional<SyncOverview> told_page_;
};

}  // namespace durnavel::monitor
