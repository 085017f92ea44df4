#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/failure.hpp"
#include "base/unique_fd.hpp"

namespace durnavel::shell {

namespace {

constexpr std::size_t kMaxMessageBytes = 256 * 1024;

std::filesystem::path socket_path(const std::filesystem::path& dir) { return dir / "instance.sock"; }

// The address of the socket in `dir`. A session may put its runtime folder deeper than a socket address
// holds (108 bytes); the socket then stays in that same private folder and is reached through a descriptor
// of the folder, `held` for as long as the address is used: /proc/self/fd/N/instance.sock.
sockaddr_un socket_address(const std::filesystem::path& dir, UniqueFd& held) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string text = socket_path(dir).string();
  if (text.size() >= sizeof(address.sun_path)) {
    held = UniqueFd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (held.get() < 0) throw Failure("single instance: open " + dir.string() + ": " + std::strerror(errno));
    text = "/proc/self/fd/" + std::to_string(held.get()) + "/" + socket_path(dir).filename().string();
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) throw Failure("single instance: create " + dir_.string() + ": " + ec.message());
  ::chmod(dir_.c_str(), 0700);
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    if (wake_pipe_[1] >= 0) (void)!::write(wake_pipe_[1], "x", 1);
    if (listener_.joinable()) listener_.join();
    ::close(listen_fd_);
    ::unlink(socket_path(dir_).c_str());
  }
  for (int fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

SingleInstance::Role SingleInstance::acquire(std::function<void(SecondStart)> on_second_start) {
  const auto lock_path = dir_ / "instance.lock";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0)
    throw Failure("single instance: open " + lock_path.string() + ": " + std::strerror(errno));
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Role::Secondary;
    throw Failure("single instance: lock " + lock_path.string() + ": " + std::strerror(errno));
  }

  // We hold the lock: any socket file left is from a process that has ended.
  const auto path = socket_path(dir_);
  ::unlink(path.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw Failure(std::string("single instance: socket: ") + std::strerror(errno));
  UniqueFd held_dir;
  const sockaddr_un address = socket_address(dir_, held_dir);
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(old_mask);
  if (bound != 0 || ::listen(listen_fd_, 8) != 0) {
    throw Failure("single instance: listen " + path.string() + ": " + std::strerror(errno));
  }
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0)
    throw Failure(std::string("single instance: pipe: ") + std::strerror(errno));
  on_second_start_ = std::move(on_second_start);
  listener_ = std::thread([this] { listen_loop(); });
  return Role::Primary;
}

void SingleInstance::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;

    // Only this user may hand us a start.
    ucred peer{};
    socklen_t peer_len = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) != 0 || peer.uid != ::getuid()) {
      ::close(client);
      continue;
    }
    std::string message;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[4096];
    while (message.size() < kMaxMessageBytes && wait_for(client, POLLIN, deadline)) {
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      message.append(buffer, static_cast<std::size_t>(got));
      if (message.back() == '\n') break;
    }
    try {
      const auto json = nlohmann::json::parse(message);
      SecondStart start{json.at("args").get<std::vector<std::string>>(), json.at("cwd").get<std::string>()};
      (void)!::write(client, "ok\n", 3);
      ::close(client);
      if (on_second_start_) on_second_start_(std::move(start));
    } catch (const std::exception&) {
      ::close(client);  // not a start we understand
    }
  }
}

bool SingleInstance::hand_over(const std::filesystem::path& dir, const SecondStart& start,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  UniqueFd held_dir;
  const sockaddr_un address = socket_address(dir, held_dir);
  const std::string message = nlohmann::json{{"args", start.args}, {"cwd", start.cwd}}.dump() + "\n";
  // The first instance may still be setting its socket up: try again until the deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (connected != 0 && errno == EINPROGRESS) {
      connected = wait_for(fd, POLLOUT, deadline) ? 0 : -1;
    }
    if (connected == 0) {
      std::string_view rest = message;
      while (!rest.empty() && wait_for(fd, POLLOUT, deadline)) {
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      char ack[3];
      const bool taken = rest.empty() && wait_for(fd, POLLIN, deadline) && ::read(fd, ack, sizeof ack) > 0;
      ::close(fd);
      return taken;
    }
    ::close(fd);
    ::usleep(50'000);
  }
  return false;
}

}  // namespace durnavel::shell
