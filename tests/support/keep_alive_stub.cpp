#include "support/keep_alive_stub.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace durnavel::test {

namespace {

std::string reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::size_t content_length(const std::string& head) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(lower.substr(at + 17));
}

// The `timeout` of a long poll's query, in seconds; the engine's own 60 when none is given.
std::chrono::seconds poll_timeout(const std::string& request_line) {
  const auto at = request_line.find("timeout=");
  if (at == std::string::npos) return std::chrono::seconds(60);
  return std::chrono::seconds(std::stol(request_line.substr(at + 8)));
}

}  // namespace

KeepAliveStub::KeepAliveStub(Script script, Body body) : script_(std::move(script)), body_(std::move(body)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("keep-alive stub: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

KeepAliveStub::~KeepAliveStub() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close_connections();
  changed_.notify_all();
  for (auto& thread : connections_) thread.join();
  ::close(listener_);
}

std::vector<std::string> KeepAliveStub::request_lines() const {
  std::lock_guard lock(mutex_);
  return request_lines_;
}

void KeepAliveStub::close_connections() {
  std::lock_guard lock(mutex_);
  for (const auto& [fd, open] : open_) ::shutdown(fd, SHUT_RDWR);
}

void KeepAliveStub::set_idle_close(std::chrono::steady_clock::duration after) {
  std::lock_guard lock(mutex_);
  idle_close_ = after;
}

void KeepAliveStub::move_time_to(Time now) {
  {
    std::lock_guard lock(mutex_);
    now_ = now;
    for (const auto& [fd, open] : open_) {
      if (idle_close_ && !open.busy && now - open.idle_since > *idle_close_) ::shutdown(fd, SHUT_RDWR);
    }
  }
  changed_.notify_all();
}

bool KeepAliveStub::await_long_poll_held() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return !held_.empty() && *held_.rbegin() > now_; });
}

void KeepAliveStub::accept_loop() {
  for (;;) {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    ++accepted_;
    std::lock_guard lock(mutex_);
    open_[fd] = {now_};
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

bool KeepAliveStub::hold_long_poll(const std::string& request_line) {
  std::unique_lock lock(mutex_);
  const Time due = now_ + poll_timeout(request_line);
  const auto held = held_.insert(due);
  changed_.notify_all();
  changed_.wait(lock, [&] { return stopping_ || now_ >= due; });
  held_.erase(held);
  return !stopping_;
}

void KeepAliveStub::serve(int fd) {
  std::string pending;
  char chunk[4096];
  for (;;) {
    auto head_end = pending.find("\r\n\r\n");
    while (head_end == std::string::npos) {
      const auto got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) goto done;
      pending.append(chunk, static_cast<std::size_t>(got));
      head_end = pending.find("\r\n\r\n");
    }
    const std::size_t whole = head_end + 4 + content_length(pending.substr(0, head_end));
    while (pending.size() < whole) {
      const auto got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) goto done;
      pending.append(chunk, static_cast<std::size_t>(got));
    }
    const std::string line = pending.substr(0, pending.find("\r\n"));
    pending.erase(0, whole);
    int index = 0;
    {
      std::lock_guard lock(mutex_);
      index = static_cast<int>(request_lines_.size());
      request_lines_.push_back(line);
      open_[fd].busy = true;
    }
    const Answer answer = script_ ? script_(line, index) : Answer::Reply;
    if (answer == Answer::CloseUnanswered) break;
    if (answer == Answer::Hold) {
      while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
      }
      break;
    }
    if (answer == Answer::LongPoll && !hold_long_poll(line)) break;
    {
      // Idle from the reply on, which the client may act on before this thread runs again.
      std::lock_guard lock(mutex_);
      open_[fd] = {now_};
    }
    const std::string text = reply(body_ ? body_(line) : "{}");
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) < 0) break;
  }
done:
  std::lock_guard lock(mutex_);
  open_.erase(fd);
  ::close(fd);
}

}  // namespace durnavel::test
