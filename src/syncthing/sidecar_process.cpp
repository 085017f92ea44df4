#include "syncthing/sidecar_process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <thread>

#include "base/failure.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/quiet_stdio.hpp"

extern char** environ;

namespace durnavel::syncthing {

namespace {

using namespace std::chrono_literals;

[[noreturn]] void fail(int error) { throw Failure(std::strerror(error)); }

struct ProcStat {
  char state = 0;
  pid_t group = 0;
  pid_t session = 0;
};

// The state, process group and session of `pid`, from /proc/{pid}/stat.
std::optional<ProcStat> read_stat(pid_t pid) {
  // Read without streams: a process that ends meanwhile makes the read fail, which streams would throw.
  const auto text = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  const std::string& line = *text;
  // "pid (comm) state ppid pgrp session ...": the name may hold spaces and parentheses.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(line).substr(close + 1);
  std::array<long, 3> numbers{};
  ProcStat stat;
  int field = 0;
  while (!rest.empty() && field < 4) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto end = rest.find(' ');
    const auto token = rest.substr(0, end);
    if (field == 0) {
      stat.state = token.empty() ? 0 : token.front();
    } else {
      std::from_chars(token.data(), token.data() + token.size(),
                      numbers[static_cast<std::size_t>(field - 1)]);
    }
    ++field;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (field < 4) return std::nullopt;
  stat.group = static_cast<pid_t>(numbers[1]);
  stat.session = static_cast<pid_t>(numbers[2]);
  return stat;
}

struct Member {
  pid_t pid;
  pid_t group;
};

// The live (not yet ended) processes of session `session`.
std::vector<Member> session_members(pid_t session) {
  std::vector<Member> members;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size()) continue;
    const auto stat = read_stat(pid);
    if (!stat || stat->session != session || stat->state == 'Z' || stat->state == 'X') continue;
    members.push_back({pid, stat->group});
  }
  return members;
}

void signal_groups(const std::vector<Member>& members, int signal) {
  std::set<pid_t> groups;
  for (const auto& member : members) groups.insert(member.group);
  for (const pid_t group : groups) ::kill(-group, signal);
  // A member that left its group for one of its own is reached directly too.
  for (const auto& member : members) ::kill(member.pid, signal);
}

// Waits until no live process is left in `session`, up to `limit`. True when none is left.
bool wait_until_gone(pid_t session, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (session_members(session).empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view item(*entry);
    const auto name = item.substr(0, item.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || name == key;
    if (!replaced) env.emplace_back(item);
  }
  for (const auto& [key, value] : overrides) env.push_back(key + "=" + value);
  return env;
}

}  // namespace

std::shared_ptr<SidecarProcess> SidecarProcess::start(const Spec& spec, asio::any_io_executor executor) {
  posix_spawn_file_actions_t actions;
  init_quiet_stdio(actions);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t all_signals;
  sigfillset(&all_signals);
  sigdelset(&all_signals, SIGKILL);
  sigdelset(&all_signals, SIGSTOP);
  // Our own process ignores SIGPIPE; the engine must not inherit that, nor any blocked signal.
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string program = spec.program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment_with(spec.env);
  std::vector<char*> envp;
  for (auto& item : env) envp.push_back(item.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) fail(spawned);

  // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    fail(error);
  }
  return std::shared_ptr<SidecarProcess>(new SidecarProcess(pid, pidfd, std::move(executor)));
}

SidecarProcess::SidecarProcess(pid_t pid, int pidfd, asio::any_io_executor executor)
    : pid_(pid), pidfd_(pidfd), exit_watch_(std::move(executor), pidfd) {}

SidecarProcess::~SidecarProcess() {
  siginfo_t info{};
  ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
}

bool SidecarProcess::has_exited() const {
  pollfd watch{pidfd_, POLLIN, 0};
  return ::poll(&watch, 1, 0) > 0;
}

Task<std::optional<int>> SidecarProcess::wait_for_exit() {
  co_await exit_watch_.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
  // Read the status without reaping: until this handle goes, the process id cannot be reused, so the
  // engine's session stays recognisable.
  siginfo_t info{};
  if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOWAIT) != 0) {
    co_return std::nullopt;
  }
  if (info.si_code == CLD_EXITED) co_return info.si_status;
  co_return std::nullopt;
}

std::vector<pid_t> SidecarProcess::live_processes() const {
  std::vector<pid_t> pids;
  for (const auto& member : session_members(pid_)) pids.push_back(member.pid);
  // The started process first, then what it started.
  std::stable_partition(pids.begin(), pids.end(), [this](pid_t pid) { return pid == pid_; });
  return pids;
}

void SidecarProcess::terminate(std::chrono::milliseconds grace) { terminate_session(pid_, grace); }

void SidecarProcess::terminate_session(pid_t session, std::chrono::milliseconds grace) {
  auto members = session_members(session);
  if (members.empty()) return;
  signal_groups(members, SIGTERM);
  signal_groups(members, SIGCONT);
  if (wait_until_gone(session, grace)) return;
  signal_groups(session_members(session), SIGKILL);
  wait_until_gone(session, 2s);
}

void SidecarProcess::terminate_process(pid_t pid, std::chrono::milliseconds grace) {
  const auto alive = [pid] {
    const auto stat = read_stat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
  };
  if (!alive()) return;
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (alive() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  if (alive()) ::kill(pid, SIGKILL);
}

void SidecarProcess::kill_remaining() {
  auto members = session_members(pid_);
  if (members.empty()) return;
  signal_groups(members, SIGKILL);
  wait_until_gone(pid_, 2s);
}

}  // namespace durnavel::syncthing
