#include "support/http_stub.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace durnavel::test {

namespace {

// Reads one request: the head up to the blank line, then Content-Length bytes of body.
std::string read_request(int fd) {
  std::string data;
  char buffer[4096];
  std::size_t body_start = std::string::npos;
  std::size_t length = 0;
  for (;;) {
    if (body_start != std::string::npos && data.size() >= body_start + length) return data;
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0) return data;
    data.append(buffer, static_cast<std::size_t>(got));
    if (body_start == std::string::npos) {
      const auto end = data.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      body_start = end + 4;
      std::string head = data.substr(0, end);
      for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto at = head.find("content-length:");
      if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
    }
  }
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

HttpStub::HttpStub(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0) {
    throw std::runtime_error("http stub: cannot listen");
  }
  socklen_t size = sizeof(address);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpStub::~HttpStub() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
  for (const int fd : held_) ::close(fd);
}

std::vector<std::string> HttpStub::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string HttpStub::response(int status, const std::string& reason, const std::string& body,
                               const std::string& extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" + body;
}

void HttpStub::serve() {
  for (int index = 0;; ++index) {
    pollfd watch{listener_, POLLIN, 0};
    if (::poll(&watch, 1, 100) <= 0) {
      if (stopping_) return;
      --index;
      continue;
    }
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const std::string request = read_request(fd);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const auto answer = script_(request, index);
    if (!answer) {
      std::lock_guard lock(mutex_);
      held_.push_back(fd);
      continue;
    }
    if (answer->starts_with(kDrip)) {
      const auto rest = answer->substr(kDrip.size());
      const auto colon = rest.find(':');
      const auto head_size = std::stoul(rest.substr(0, colon));
      send_all(fd, rest.substr(colon + 1, head_size));
      for (const char byte : rest.substr(colon + 1 + head_size)) {
        if (stopping_ || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      ::close(fd);
      continue;
    }
    if (answer->starts_with(kThenHold)) {
      send_all(fd, answer->substr(kThenHold.size()));
      std::lock_guard lock(mutex_);
      held_.push_back(fd);
      continue;
    }
    send_all(fd, *answer);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

}  // namespace durnavel::test
