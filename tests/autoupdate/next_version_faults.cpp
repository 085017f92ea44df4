#include "autoupdate/next_version_faults.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace durnavel::test {

namespace {

// The seconds after `prefix` in `fault`, or -1 when it does not begin so.
int seconds_after(std::string_view fault, std::string_view prefix) {
  if (!fault.starts_with(prefix)) return -1;
  return std::atoi(std::string(fault.substr(prefix.size())).c_str());
}

// The name and parent of the process `pid`, from /proc.
std::pair<std::string, long> name_and_parent(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line, name;
  long parent = 0;
  while (std::getline(status, line)) {
    if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
    if (line.starts_with("PPid:")) parent = std::atol(line.c_str() + 5);
  }
  return {name, parent};
}

// Whether `pid` descends from this process (the web process may run below a sandbox's own process).
bool ours(long pid) {
  const long self = ::getpid();
  for (int depth = 0; depth < 8 && pid > 1; ++depth) {
    pid = name_and_parent(pid).second;
    if (pid == self) return true;
  }
  return false;
}

// Stops every web process of this program for good (killed, before it has told WebKit who it is, it takes
// the whole program down): the page never gets as far as loading.
void stop_web_processes() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = std::atol(it->path().filename().c_str());
    if (pid > 0 && name_and_parent(pid).first.starts_with("WebKitWebProces") && ours(pid))
      ::kill(static_cast<pid_t>(pid), SIGSTOP);
  }
}

}  // namespace

void start_next_version_faults(shell::Shell& shell) {
  const char* raw = std::getenv("DURNAVEL_TEST_FAULT");
  const std::string_view fault = raw ? raw : "";
  if (const int at = seconds_after(fault, "freeze-window-at="); at >= 0) {
    std::thread([&shell, at] {
      std::this_thread::sleep_for(std::chrono::seconds(at));
      shell.post_to_ui([] {
        while (true) ::pause();
      });
    }).detach();
  } else if (fault == "page-never-loads") {
    std::thread([] {
      while (true) {
        stop_web_processes();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }).detach();
  } else if (const int crash = seconds_after(fault, "crash-at="); crash >= 0) {
    std::thread([crash] {
      std::this_thread::sleep_for(std::chrono::seconds(crash));
      std::abort();
    }).detach();
  }
}

}  // namespace durnavel::test
