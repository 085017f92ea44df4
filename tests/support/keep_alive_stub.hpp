#pragma once
// A loopback HTTP/1.1 server that keeps its connections open between requests, as the engine does, and
// counts the connections it accepted. Each request is answered `{}`, closed on unanswered, or held.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace durnavel::test {

class KeepAliveStub {
 public:
  enum class Answer { Reply, CloseUnanswered, Hold };
  // Given the request line ("GET /path HTTP/1.1") and its index among all requests, what to do.
  using Script = std::function<Answer(const std::string& request_line, int index)>;

  explicit KeepAliveStub(Script script = {});
  ~KeepAliveStub();
  KeepAliveStub(const KeepAliveStub&) = delete;
  KeepAliveStub& operator=(const KeepAliveStub&) = delete;

  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }
  std::vector<std::string> request_lines() const;
  // Ends every open connection from the server's side, as an engine dropping idle connections does.
  void close_connections();

 private:
  void accept_loop();
  void serve(int fd);

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> request_lines_;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace durnavel::test
