#include "syncthing/rest_connections.hpp"

#include <poll.h>
#include <unistd.h>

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

int RestConnections::take(const RestTarget& target) {
  std::lock_guard lock(mutex_);
  if (target.port != port_ || target.api_key != api_key_) {
    drop_all_locked();
    port_ = target.port;
    api_key_ = target.api_key;
  }
  while (!idle_.empty()) {
    const int fd = idle_.back();
    idle_.pop_back();
    if (still_open(fd)) return fd;
    ::close(fd);
  }
  return -1;
}

void RestConnections::give_back(const RestTarget& target, int fd) {
  std::lock_guard lock(mutex_);
  if (target.port != port_ || target.api_key != api_key_ || idle_.size() >= kMaxIdleConnections) {
    ::close(fd);
    return;
  }
  idle_.push_back(fd);
}

void RestConnections::drop_all() {
  std::lock_guard lock(mutex_);
  drop_all_locked();
}

void RestConnections::drop_all_locked() {
  for (const int fd : idle_) ::close(fd);
  idle_.clear();
}

}  // namespace durnavel::syncthing
