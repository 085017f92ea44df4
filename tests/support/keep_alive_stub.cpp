#include "support/keep_alive_stub.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace durnavel::test {

namespace {

const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";

std::size_t content_length(const std::string& head) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(lower.substr(at + 17));
}

}  // namespace

KeepAliveStub::KeepAliveStub(Script script) : script_(std::move(script)) {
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
  for (auto& thread : connections_) thread.join();
  ::close(listener_);
}

std::vector<std::string> KeepAliveStub::request_lines() const {
  std::lock_guard lock(mutex_);
  return request_lines_;
}

void KeepAliveStub::close_connections() {
  std::lock_guard lock(mutex_);
  for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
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
    open_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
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
    }
    const Answer answer = script_ ? script_(line, index) : Answer::Reply;
    if (answer == Answer::CloseUnanswered) break;
    if (answer == Answer::Hold) {
      while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
      }
      break;
    }
    if (::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL) < 0) break;
  }
done:
  std::lock_guard lock(mutex_);
  std::erase(open_, fd);
  ::close(fd);
}

}  // namespace durnavel::test
