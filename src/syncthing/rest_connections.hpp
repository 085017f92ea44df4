#pragma once
// The idle HTTP/1.1 connections to the engine kept for the next call, so a burst of REST calls (and the
// event poll) does not open a TCP connection each. Connections are kept as bare descriptors, bound to no
// I/O context, so they can be picked up on any thread of the runtime and outlive none of it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "syncthing/rest_client.hpp"

namespace durnavel::syncthing {

// The event poll holds one while the main screen's two listings read their sync indexes (four reads side
// by side between them, see sync_index_readers) and the overview its state: with fewer kept, those
// listings would open new connections. The overview refresh's five reads after each poll keep five open.
inline constexpr std::size_t kMaxIdleConnections = 5;

// The engine closes a connection left idle for 15 s. One idle longer than this is closed here instead of
// used: a request on it could cross the engine's close.
inline constexpr std::chrono::milliseconds kMaxKeptIdle{13'500};

// Which kept connection a call takes. A read takes the one idle longest: the reads of each overview refresh
// (one every event poll, kEventPollHold) then go round every kept connection, so none stays idle long
// enough for the engine to close it, and the page's listings of an idle main screen open none. A write takes
// the one used last, the furthest from the engine's close, since a write is never sent twice.
enum class Pick { Stalest, Freshest };

class RestConnections {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  explicit RestConnections(Now now = std::chrono::steady_clock::now) : now_(std::move(now)) {}
  ~RestConnections();
  RestConnections(const RestConnections&) = delete;
  RestConnections& operator=(const RestConnections&) = delete;

  // An idle connection to `target` that the engine has not closed, or -1. Kept connections to another
  // port or key (another engine) are closed, and so is every one found closed, with stray bytes or idle
  // longer than kMaxKeptIdle.
  int take(const RestTarget& target, Pick pick = Pick::Freshest);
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
  struct Kept {
    int fd;
    std::chrono::steady_clock::time_point idle_since;
  };
  // Forgets what was kept for another target than `target`.
  void switch_target_locked(const RestTarget& target);
  // Closes the kept connections that cannot carry another exchange, or are idle too long to risk it.
  void drop_dead_locked();
  void drop_all_locked();

  Now now_;
  std::mutex mutex_;
  std::uint16_t port_ = 0;
  std::string api_key_;
  std::vector<Kept> idle_;  // in the order they were given back: the stalest first
  std::atomic<std::uint64_t> opened_{0};
};

}  // namespace durnavel::syncthing
