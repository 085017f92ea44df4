#include "monitor/monitor_state.hpp"

namespace durnavel::monitor {

void MonitorState::set_blocking(Blocking blocking) {
  std::lock_guard lock(place_mutex_);
  blocking_ = std::move(blocking);
}

Blocking MonitorState::blocking() const {
  std::lock_guard lock(place_mutex_);
  return blocking_;
}

void MonitorState::set_moved_to(std::optional<std::string> place) {
  std::lock_guard lock(place_mutex_);
  moved_to_ = std::move(place);
}

std::optional<std::string> MonitorState::moved_to() const {
  std::lock_guard lock(place_mutex_);
  return moved_to_;
}

void MonitorState::set_overview_observer(std::function<void(const SyncOverview&)> observer) {
  std::lock_guard lock(publish_mutex_);
  observer_ = std::move(observer);
}

void MonitorState::set_place_watch(std::shared_ptr<PlaceWatch> watch) {
  std::lock_guard lock(place_mutex_);
  place_watch_ = std::move(watch);
}

std::shared_ptr<PlaceWatch> MonitorState::place_watch() const {
  std::lock_guard lock(place_mutex_);
  return place_watch_;
}

void MonitorState::set_status_item(std::shared_ptr<shell::MenuItem> item) {
  std::lock_guard lock(publish_mutex_);
  items_.status = std::move(item);
}

void MonitorState::set_pause_item(std::shared_ptr<shell::MenuItem> item) {
  std::lock_guard lock(publish_mutex_);
  items_.pause = std::move(item);
}

SyncOverview MonitorState::overview_snapshot() const {
  std::lock_guard lock(overview_mutex_);
  return overview_;
}

std::uint64_t MonitorState::begin_refresh() { return next_ticket_.fetch_add(1); }

bool MonitorState::publish(std::uint64_t ticket, const SyncOverview& overview, shell::Shell& shell) {
  if (!store(ticket, overview)) return false;
  announce(ticket, overview, shell);
  return true;
}

bool MonitorState::store(std::uint64_t ticket, const SyncOverview& overview) {
  std::lock_guard lock(overview_mutex_);
  if (ticket <= stored_ticket_) return false;
  stored_ticket_ = ticket;
  overview_ = overview;
  return true;
}

void MonitorState::announce(std::uint64_t ticket, const SyncOverview& overview, shell::Shell& shell) {
  // The page and the tray are told under their own lock, never under the overview's: the setters only
  // post to the UI thread, so this lock is short.
  std::lock_guard lock(publish_mutex_);
  // A later refresh that was stored after this one may already have gone out.
  if (ticket < published_ticket_) return;
  published_ticket_ = ticket;
  if (page_hears(overview, told_page_)) {
    try {
      shell.emit("sync:overview", to_json(overview));
      told_page_ = overview;
    } catch (const std::exception&) {
    }
  }
  if (tray_differs(overview, shown_in_tray_)) {
    apply_tray_status(shell, items_, overview);
    shown_in_tray_ = overview;
  }
  if (observer_) observer_(overview);
}

}  // namespace durnavel::monitor
