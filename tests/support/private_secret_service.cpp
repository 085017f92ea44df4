#include "support/private_secret_service.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace durnavel::test {

namespace {

// Starts `argv` with the environment `env` added to this process's, stdin and stdout on the given fds
// (-1: /dev/null), and returns its pid.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in_fd,
            int out_fd) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (const auto& add : env) {
    const auto key = add.substr(0, add.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(key); });
    environment.push_back(add);
  }
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that crashed
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(in_fd >= 0 ? in_fd : null, STDIN_FILENO);
    ::dup2(out_fd >= 0 ? out_fd : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGCONT);
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace

PrivateSecretService::PrivateSecretService() {
  // A session bus without service activation: nothing but what the test starts ever owns a name, so a
  // stopped keyring stays stopped (and no keyring of the real home is started in its place).
  const auto config = dir_.path() / "bus.conf";
  std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << (dir_.path() / "bus").string()
                        << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  bus_ = spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, {}, -1,
               out[1]);
  ::close(out[1]);
  char buffer[512];
  std::string line;
  ssize_t n;
  while (line.find('\n') == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0) {
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (line.find('\n') == std::string::npos) throw std::runtime_error("dbus-daemon did not start");
  address_ = line.substr(0, line.find('\n'));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSecretService::~PrivateSecretService() {
  end(keyring_);
  end(bus_);
}

bool PrivateSecretService::secrets_owned() const {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  pid_t pid =
      spawn({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
            {"DBUS_SESSION_BUS_ADDRESS=" + address_}, -1, out[1]);
  ::close(out[1]);
  std::string reply;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return reply.find("boolean true") != std::string::npos;
}

void PrivateSecretService::start_keyring() {
  if (keyring_ > 0) return;
  const auto home = dir_.path() / "home";
  const auto runtime = dir_.path() / "runtime";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                    "XDG_RUNTIME_DIR=" + runtime.string(), "DBUS_SESSION_BUS_ADDRESS=" + address_},
                   in[0], -1);
  ::close(in[0]);
  (void)!::write(in[1], "\n", 1);  // the login keyring's (empty) password
  ::close(in[1]);
  for (int i = 0; i < 500; ++i) {
    if (secrets_owned()) return;
    int status = 0;
    if (::waitpid(keyring_, &status, WNOHANG) == keyring_) {
      keyring_ = -1;
      throw std::runtime_error("gnome-keyring-daemon ended with status " + std::to_string(status));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("gnome-keyring-daemon did not take org.freedesktop.secrets");
}

void PrivateSecretService::stop_keyring() {
  end(keyring_);
  for (int i = 0; i < 500 && secrets_owned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void PrivateSecretService::pause_keyring() {
  if (keyring_ > 0) ::kill(keyring_, SIGSTOP);
}

void PrivateSecretService::resume_keyring() {
  if (keyring_ > 0) ::kill(keyring_, SIGCONT);
}

}  // namespace durnavel::test
