#pragma once
// One started engine process. The engine runs as a monitor process and a child that moves into a process
// group of its own, so the engine is started in a session of its own: every process of that session is the
// engine's, whichever group it chose, and stopping the engine ends them all. Dropping the handle never
// terminates anything, and the engine's output goes to /dev/null rather than to a pipe of ours: the engine
// dies of a broken pipe at its next log line otherwise, once this process has ended, and the next start
// of the application could not adopt it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/asio.hpp"

namespace durnavel::syncthing {

class SidecarProcess {
 public:
  struct Spec {
    std::filesystem::path program;
    std::vector<std::string> args;                         // without the program name
    std::vector<std::pair<std::string, std::string>> env;  // set on top of this process's environment
  };

  // Starts `spec` in a new session, standard streams on /dev/null, every other descriptor closed and every
  // signal at its default. Throws Failure with the system's text.
  static std::shared_ptr<SidecarProcess> start(const Spec& spec, asio::any_io_executor executor);

  ~SidecarProcess();  // reaps the process when it has ended
  SidecarProcess(const SidecarProcess&) = delete;
  SidecarProcess& operator=(const SidecarProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool has_exited() const;

  // Waits until the process ends and gives its exit code (nullopt when a signal ended it). One waiter at a
  // time.
  Task<std::optional<int>> wait_for_exit();

  // The live processes of the engine's session: the started process first (while alive), then whatever it
  // started.
  std::vector<pid_t> live_processes() const;

  // Ends every process of the session: SIGTERM (and SIGCONT, so that a stopped one can act on it), then
  // after `grace` SIGKILL for what is left, and waits briefly until they are gone. Blocks the caller.
  void terminate(std::chrono::milliseconds grace);

  // SIGKILL for every process of the session that is still alive.
  void kill_remaining();

  // terminate() for a session this process did not start (an engine left by an earlier run).
  static void terminate_session(pid_t session, std::chrono::milliseconds grace);
  // The same for one process alone.
  static void terminate_process(pid_t pid, std::chrono::milliseconds grace);

 private:
  SidecarProcess(pid_t pid, int pidfd, asio::any_io_executor executor);

  pid_t pid_;
  int pidfd_;                                  // owned by exit_watch_
  asio::posix::stream_descriptor exit_watch_;  // the pidfd: readable once the process has ended
};

}  // namespace durnavel::syncthing
