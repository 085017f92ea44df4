#include "shell/gtk/polite_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace durnavel::gtk {

namespace {

int signal_pipe[2] = {-1, -1};

// Only what is safe in a signal handler: one write, errno kept.
void note_signal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void watch_polite_signals(std::function<void(int)> on_signal) {
  if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
  ::fcntl(signal_pipe[1], F_SETFL, O_NONBLOCK);  // a flood of signals never blocks the handler
  std::thread([on_signal = std::move(on_signal)] {
    unsigned char byte = 0;
    while (true) {
      const auto got = ::read(signal_pipe[0], &byte, 1);
      if (got == 1)
        on_signal(byte);
      else if (got < 0 && errno != EINTR)
        return;
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = note_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

}  // namespace durnavel::gtk
