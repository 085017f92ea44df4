#pragma once
// A loopback HTTP/1.1 server that keeps its connections open between requests, as the engine does, and
// counts the connections it accepted. Each request is answered (with `{}` or the body given for it),
// closed on unanswered, held, or long-polled as the engine's event poll is. It has a clock of its own that
// only the test moves: on it, a long poll is answered once its `timeout` has passed, and with an idle
// close set, a connection left idle longer is closed, as the engine closes one idle for 15 s.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace durnavel::test {

class KeepAliveStub {
 public:
  using Time = std::chrono::steady_clock::time_point;
  // LongPoll: answered once the stub's clock has moved on by the request's `timeout=` seconds.
  enum class Answer { Reply, CloseUnanswered, Hold, LongPoll };
  // Given the request line ("GET /path HTTP/1.1") and its index among all requests, what to do.
  using Script = std::function<Answer(const std::string& request_line, int index)>;
  // The body of the reply to a request line.
  using Body = std::function<std::string(const std::string& request_line)>;

  explicit KeepAliveStub(Script script = {}, Body body = {});
  ~KeepAliveStub();
  KeepAliveStub(const KeepAliveStub&) = delete;
  KeepAliveStub& operator=(const KeepAliveStub&) = delete;

  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }
  std::vector<std::string> request_lines() const;
  // Ends every open connection from the server's side, as an engine dropping idle connections does.
  void close_connections();

  // From now on, a connection idle longer than `after` on the stub's clock is closed as the clock moves.
  void set_idle_close(std::chrono::steady_clock::duration after);
  // Moves the stub's clock to `now`: the connections idle too long close, the long polls due are answered.
  void move_time_to(Time now);
  // Blocks until a long poll is held that the stub's clock has not yet made due; false after 10 s.
  bool await_long_poll_held();

 private:
  struct Open {
    Time idle_since;
    bool busy = false;
  };
  void accept_loop();
  void serve(int fd);
  // Holds a long poll until it is due on the stub's clock; false when the stub stops first.
  bool hold_long_poll(const std::string& request_line);

  Script script_;
  Body body_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> request_lines_;
  std::map<int, Open> open_;
  Time now_{};
  std::optional<std::chrono::steady_clock::duration> idle_close_;
  std::multiset<Time> held_;  // when each long poll under way is due
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace durnavel::test
