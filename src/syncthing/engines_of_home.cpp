#include "syncthing/engines_of_home.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "syncthing/credential_files.hpp"
#include "syncthing/sidecar_process.hpp"

namespace durnavel::syncthing {

namespace {

// The session of `pid`: the sixth field of /proc/{pid}/stat, after the name in parentheses.
pid_t session_of(pid_t pid) {
  const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  const auto close = stat->rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest = std::string_view(*stat).substr(close + 2);  // "S ppid pgrp session ..."
  for (int skip = 0; skip < 3; ++skip) {
    const auto space = rest.find(' ');
    if (space == std::string_view::npos) return 0;
    rest.remove_prefix(space + 1);
  }
  pid_t session = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), session);
  return session;
}

bool has_argument(const std::string& cmdline, const std::string& wanted) {
  std::string_view rest = cmdline;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    if (rest.substr(0, end) == wanted) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::vector<pid_t> engine_processes_of_home(const std::filesystem::path& home) {
  const std::string wanted = "--home=" + home.string();
  const uid_t me = ::getuid();
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid == ::getpid()) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != me) continue;
    const auto cmdline = read_file(entry.path() / "cmdline");
    if (cmdline && has_argument(*cmdline, wanted)) pids.push_back(pid);
  }
  return pids;
}

bool end_engines_of_home(const std::filesystem::path& home, std::chrono::milliseconds grace) {
  const auto pids = engine_processes_of_home(home);
  const auto ours = [&pids](pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
  const pid_t own_session = ::getsid(0);
  for (const pid_t pid : pids) {
    const pid_t session = session_of(pid);
    if (session > 0 && session != own_session && ours(session)) {
      SidecarProcess::terminate_session(session, grace);
    } else {
      SidecarProcess::terminate_process(pid, grace);
    }
  }
  return !pids.empty();
}

}  // namespace durnavel::syncthing
