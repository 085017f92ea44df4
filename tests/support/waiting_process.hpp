#pragma once
// A child process that runs until the test ends it, then is reaped (gone, not a zombie): it stands in for
// the application process that a new version waits for.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace durnavel::test {

struct WaitingProcess {
  pid_t pid = ::fork();
  WaitingProcess() {
    if (pid == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~WaitingProcess() { end(); }
  WaitingProcess(const WaitingProcess&) = delete;
  WaitingProcess& operator=(const WaitingProcess&) = delete;
  void end() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
  }
};

}  // namespace durnavel::test
