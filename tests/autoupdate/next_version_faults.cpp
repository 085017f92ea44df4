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

namespace durnavel::test {

namespace {

// The seconds after `prefix` in `fault`, or -1 when it does not begin so.
int seconds_after(std::string_view fault, std::string_view prefix) {
  if (!fault.starts_with(prefix)) return -1;
  return std::atoi(std::string(fault.substr(prefix.size())).c_str());
}

// Kills every web process of this program: the page never gets as far as loading.
void kill_web_processes() {
  const auto self = std::to_string(::getpid());
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream status(it->path() / "status");
    std::string line;
    bool web = false;
    bool ours = false;
    while (std::getline(status, line)) {
      if (line.starts_with("Name:")) web = line.find("WebKitWebProces") != std::string::npos;
      if (line.starts_with("PPid:")) ours = line.substr(line.find_first_not_of(" \t", 5)) == self;
    }
    if (web && ours) ::kill(std::atoi(it->path().filename().c_str()), SIGKILL);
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
        kill_web_processes();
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
