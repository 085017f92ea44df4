#pragma once
// The idle HTTP/1.1 connections to the engine kept for the next call, so a burst of REST calls (and the
// event poll) does not open a TCP connection each. Connections are kept as bare descriptors, bound to no
// I/O context, so they can be picked up on any thread of the runtime and outlive none of it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "syncthing/rest_client.hpp"

namespace durnavel::syncthing {

// The event poll holds one while a folder listing reads its sync index (up to three reads side by side) and
// the overview its state: with fewer kept, listings in quick succession would open new connections.
inline constexpr std::size_t kMaxIdleConnections = 4;

class RestConnections {
 public:
  RestConnections() = default;
  ~RestConnections();
  RestConnections(const RestConnections&) = delete;
  RestConnections& operator=(const RestConnections&) = delete;

  // An idle connection to `target` that the engine has not closed, or -1. Kept connections to another
  // port or key (another engine) are closed, and so is every one found closed or with stray bytes.
  int take(const RestTarget& target);
  // Keeps `fd`, an open connection to `target` that finished its exchange, or closes it when enough are
  // kept already or the target changed meanwhile.
  void give_back(const RestTarget& target, int fd);
  // How many idle connections to `target` the engine has not closed, checked as `take` checks them (and
  // with the same dropping of the dead ones and of those kept for another target). The engine closes a
  // connection left idle for 15 s, so this says how many calls can start at once without opening one.
  std::size_t open_count(const RestTarget& target);
  // Closes every kept connection (the engine was replaced or stopped).
  void drop_all();

  // Counts a new connection opened for a call that uses these kept connections.
  void note_opened() { ++opened_; }
  // How many were opened so far.
  std::uint64_t opened() const { return opened_.load(); }

 private:
  // Forgets what was kept for another target than `target`.
  void switch_target_locked(const RestTarget& target);
  // Closes the kept connections that cannot carry another exchange.
  void drop_dead_locked();
  void drop_all_locked();

  std::mutex mutex_;
  std::uint16_t port_ = 0;
  std::string api_key_;
  std::vector<int> idle_;
  std::atomic<std::uint64_t> opened_{0};
};

}  // namespace durnavel::syncthing
