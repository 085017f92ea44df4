#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of the REST client: each connection's request is read whole,
// then the scripted bytes are sent as they are and the connection is closed, or kept open without an answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace durnavel::test {

class HttpStub {
 public:
  // Given the request (head and body) and its index, the raw bytes to answer, or nullopt to hold the
  // connection open without answering until the stub ends.
  using Script = std::function<std::optional<std::string>(const std::string& request, int index)>;

  explicit HttpStub(Script script);
  ~HttpStub();
  HttpStub(const HttpStub&) = delete;
  HttpStub& operator=(const HttpStub&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<std::string> requests() const;

  // An answer whose `bytes` are sent, after which the connection is held open (a response cut short by an
  // engine that froze while sending it).
  static std::string then_hold(const std::string& bytes) { return std::string(kThenHold) + bytes; }
  static constexpr std::string_view kThenHold = "\x01then-hold\x01";
  // An answer whose `head` is sent at once and whose `body` then trickles, one byte every 500 ms, until it
  // is all sent or the client goes (a feed that drips). The stub serves no one else meanwhile.
  static std::string drip(const std::string& head, const std::string& body) {
    return std::string(kDrip) + std::to_string(head.size()) + ":" + head + body;
  }
  static constexpr std::string_view kDrip = "\x01drip\x01";

  // A complete response with Content-Length.
  static std::string response(int status, const std::string& reason, const std::string& body,
                              const std::string& extra_headers = "");

 private:
  void serve();

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace durnavel::test
