#pragma once
// One running instance per user. The first start holds a lock file for its whole life and listens on a
// Unix socket beside it; a later start finds the lock taken, hands its arguments and working directory to
// the socket and ends. A crashed first instance leaves nothing that blocks the next start: the lock dies
// with the process and a stale socket file is replaced. The folder may lie deeper than a socket address holds.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace durnavel::shell {

struct SecondStart {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  enum class Role { Primary, Secondary };

  // `dir` is created private to the user (0700).
  explicit SingleInstance(std::filesystem::path dir);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock. Primary: this process is the instance and listens from now on, handing every later
  // start to `on_second_start` (called on the listener's thread). Secondary: another instance runs.
  Role acquire(std::function<void(SecondStart)> on_second_start);

  // For a secondary start: hands `start` to the running instance. False when it did not take it within
  // `timeout` (a hung or dying first instance); the caller ends all the same.
  static bool hand_over(const std::filesystem::path& dir, const SecondStart& start,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

  const std::filesystem::path& dir() const { return dir_; }

 private:
  void listen_loop();

  std::filesystem::path dir_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::function<void(SecondStart)> on_second_start_;
  std::thread listener_;
};

}  // namespace durnavel::shell
