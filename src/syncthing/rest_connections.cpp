#include "syncthing/rest_connections.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace durnavel::syncthing {

namespace {

// An idle connection has nothing to read: readable means the engine closed it (end of file), reset it, or
// sent bytes no request asked for. Either way it cannot carry the next exchange.
bool still_open(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 0;
}

}  // namespace

RestConnections::~RestConnections() { drop_all_locked(); }

int RestConnections::take(const RestTarget& target, Pick pick) {
  std::lock_guard lock(mutex_);
  switch_target_locked(target);
  drop_dead_locked();
  if (idle_.empty()) return -1;
  const auto taken = pick == Pick::Stalest ? idle_.begin() : idle_.end() - 1;
  const int fd = taken->fd;
  idle_.erase(taken);
  return fd;
}

std::size_t RestConnections::open_count(const RestTarget& target) {
  std::lock_guard lock(mutex_);
  switch_target_locked(target);
  drop_dead_locked();
  return idle_.size();
}

void RestConnections::give_back(const RestTarget& target, int fd) {
  std::lock_guard lock(mutex_);
  if (target.port != port_ || target.api_key != api_key_ || idle_.size() >= kMaxIdleConnections) {
    ::close(fd);
    return;
  }
  idle_.push_back({fd, now_()});
}

void RestConnections::drop_all() {
  std::lock_guard lock(mutex_);
  drop_all_locked();
}

void RestConnections::switch_target_locked(const RestTarget& target) {
  if (target.port == port_ && target.api_key == api_key_) return;
  drop_all_locked();
  port_ = target.port;
  api_key_ = target.api_key;
}

void RestConnections::drop_dead_locked() {
  // Kept in their order, which `take` picks by.
  const auto now = now_();
  const auto dead = std::stable_partition(idle_.begin(), idle_.end(), [now](const Kept& kept) {
    return now - kept.idle_since <= kMaxKeptIdle && still_open(kept.fd);
  });
  std::for_each(dead, idle_.end(), [](const Kept& kept) { ::close(kept.fd); });
  idle_.erase(dead, idle_.end());
}

void RestConnections::drop_all_locked() {
  for (const Kept& kept : idle_) ::close(kept.fd);
  idle_.clear();
}

}  // namespace durnavel::syncthing
