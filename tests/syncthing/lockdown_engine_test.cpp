// The engine locked down from its first start, against the real syncthing: the configuration the engine
// first runs with, and a panel that nobody without its credentials can use, from another account either.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "support/syncthing_harness.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/engine_lockdown.hpp"

namespace durnavel::syncthing {
namespace {

using test::EngineHarness;

// The status line of one plain HTTP request sent to 127.0.0.1:`port`, from a child process running as
// `uid`. Async-signal-safe calls only: this process has threads.
std::string status_as(uid_t uid, std::uint16_t port, const std::string& request) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
    if (::write(fd, request.data(), request.size()) < 0) ::_exit(4);
    char reply[64];
    const ssize_t got = ::read(fd, reply, sizeof(reply));
    if (got > 0 && ::write(pipe_fds[1], reply, static_cast<std::size_t>(got)) < 0) ::_exit(5);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string reply;
  char buffer[64];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], buffer, sizeof(buffer))) > 0)
    reply.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return reply.substr(0, reply.find("\r\n"));
}

std::string base64(const std::string& text) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) group |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) group |= static_cast<unsigned char>(text[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < text.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < text.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// --- what the engine sends, as the system calls it makes show it ---

// One destination the engine connected or sent to.
struct Destination {
  std::string address;
  int port = 0;
  std::string call;  // the system call's line, for the failure message
};

// Ports that mean the engine announced or looked for something: DNS (global discovery and relay lookups),
// UPnP, NAT-PMP and local discovery.
bool is_announcement_port(int port) { return port == 53 || port == 1900 || port == 5351 || port == 21027; }

bool is_loopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.") ||
         address == "0.0.0.0" || address == "::";
}

// The internet destinations of the connect, sendto, sendmsg and sendmmsg calls in one line of strace's
// output; calls on connected sockets name none (their connect does).
std::vector<Destination> destinations_in(const std::string& line) {
  static const std::regex call(R"re(^(connect|sendto|sendmsg|sendmmsg)\()re");
  static const std::regex address(
      R"re(sin6?_port=htons\((\d+)\)[^}]*?(?:inet_addr\("([^"]+)"\)|inet_pton\(AF_INET6, "([^"]+)"))re");
  std::vector<Destination> found;
  if (!std::regex_search(line, call)) return found;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), address); it != std::sregex_iterator();
       ++it) {
    const auto& match = *it;
    found.push_back({match[2].matched ? match[2].str() : match[3].str(), std::stoi(match[1].str()), line});
  }
  return found;
}

bool leaves_the_machine(const Destination& destination) {
  return !is_loopback(destination.address) || is_announcement_port(destination.port);
}

std::vector<std::string> lines_of_files_in(const std::filesystem::path& dir) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

TEST(LockdownEngine, TheTraceReaderFindsWhatAnEngineWithoutLockdownSends) {
  // Lines that strace wrote for syncthing started from a plain `syncthing generate` home.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"re(sendto(13, "M-SEARCH * HTTP/1.1\r\nHOST: 239.2"..., 167, 0, {sa_family=AF_INET, sin_port=htons(1900), sin_addr=inet_addr("239.255.255.250")}, 16) = 167)re",
       true},
      {R"re(connect(12, {sa_family=AF_INET, sin_port=htons(5351), sin_addr=inet_addr("192.0.2.1")}, 16) = 0)re",
       true},
      {R"re(sendto(15, ".\247\331"..., 108, 0, {sa_family=AF_INET, sin_port=htons(21027), sin_addr=inet_addr("192.0.2.255")}, 16 <unfinished ...>)re",
       true},
      {R"re(sendmsg(23, {msg_name={sa_family=AF_INET6, sin6_port=htons(21027), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, "ff12::8384", &sin6_addr), sin6_scope_id=0}, msg_namelen=28}, 0) = 108)re",
       true},
      {R"re(connect(19, {sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr("127.0.0.53")}, 16) = 0)re",
       true},
      {R"re(connect(7, {sa_family=AF_INET, sin_port=htons(8384), sin_addr=inet_addr("127.0.0.1")}, 16) = 0)re",
       false},
      {R"re(connect(3, {sa_family=AF_UNIX, sun_path="/var/run/nscd/socket"}, 110) = -1 ENOENT)re", false},
      {R"re(sendto(5, "x", 1, 0, NULL, 0) = 1)re", false},
      {R"re(bind(9, {sa_family=AF_INET, sin_port=htons(22000), sin_addr=inet_addr("0.0.0.0")}, 16) = 0)re",
       false},
  };
  for (const auto& [line, leaves] : cases) {
    const auto found = destinations_in(line);
    EXPECT_EQ(std::any_of(found.begin(), found.end(), leaves_the_machine), leaves) << line;
  }
}

TEST(LockdownEngine, AFirstStartSendsNothingButToLoopback) {
  EngineHarness harness;
  // The engine (its generate step, its monitor and its serving child) runs under strace, which writes one
  // file per process of every connect, send and bind it makes.
  const auto traces = harness.root() / "traces";
  std::filesystem::create_directories(traces);
  const auto wrapper = harness.root() / "syncthing-traced";
  {
    std::ofstream script(wrapper);
    script << "#!/bin/sh\n"
           << "exec strace -f -ff -qq -e signal=none -e trace=bind,connect,sendto,sendmsg,sendmmsg -o '"
           << (traces / "net").string() << "' " << test::kSyncthing.string() << " \"$@\"\n";
  }
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  auto manager =
      harness.manager({}, {.locate_engine = [wrapper] { return wrapper; }, .start_event_loop = {}});
  harness.run(manager->ensure_running(harness.runtime));
  const auto port = manager->gui_port();
  // Discovery, UPnP and NAT-PMP all start within seconds of an engine's start; local discovery repeats
  // every 30 s.
  std::this_thread::sleep_for(std::chrono::seconds(15));
  manager->stop_sidecar();

  const auto lines = lines_of_files_in(traces);
  const std::string gui_bind =
      "sin_port=htons(" + std::to_string(port) + "), sin_addr=inet_addr(\"127.0.0.1\")";
  ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("bind(") && line.find(gui_bind) != std::string::npos;
  })) << "the trace does not show the engine binding its panel's port, so it shows nothing of the engine";
  for (const auto& line : lines) {
    for (const auto& destination : destinations_in(line)) {
      EXPECT_FALSE(leaves_the_machine(destination)) << destination.call;
    }
  }
}

TEST(LockdownEngine, AFirstStartRunsLockedDownFromItsFirstMoment) {
  EngineHarness harness;
  // The engine is started through a wrapper that keeps the configuration as the engine first reads it.
  const auto snapshot = harness.root() / "first-config.xml";
  const auto wrapper = harness.root() / "syncthing-wrapper";
  {
    std::ofstream script(wrapper);
    script << "#!/bin/sh\n"
           << "if [ \"$1\" = serve ] && [ ! -e '" << snapshot.string() << "' ]; then\n"
           << "  for a in \"$@\"; do case \"$a\" in --home=*) cp \"${a#--home=}/config.xml\" '"
           << snapshot.string() << "';; esac; done\n"
           << "fi\n"
           << "exec " << test::kSyncthing.string() << " \"$@\"\n";
  }
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  auto manager =
      harness.manager({}, {.locate_engine = [wrapper] { return wrapper; }, .start_event_loop = {}});
  harness.run(manager->ensure_running(harness.runtime));

  const auto first = read_file(snapshot);
  ASSERT_TRUE(first) << "the engine never started through the wrapper";
  const auto options = locked_options_body();
  for (const auto& option : options.items()) {
    EXPECT_EQ(config_value(*first, "options", option.key()), option.value().dump()) << option.key();
  }
  EXPECT_EQ(config_value(*first, "gui", "apikey"), manager->current_api_key()) << "our key is the only key";
  const auto credentials = load_gui_credentials(harness.app_home());
  EXPECT_EQ(config_value(*first, "gui", "user"), credentials.user);
  EXPECT_EQ(std::filesystem::status(harness.app_home() / ".gui-credentials").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The panel: another account gets nothing, and neither does this one without the credentials.
  const auto port = manager->gui_port();
  const std::string panel = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string config = "GET /rest/config HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(status_as(65534, port, panel), "HTTP/1.0 401 Unauthorized");
  EXPECT_EQ(status_as(65534, port, config), "HTTP/1.0 401 Unauthorized");
  EXPECT_EQ(status_as(::getuid(), port, panel), "HTTP/1.0 401 Unauthorized");
  const std::string authorised = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                                 base64(credentials.user + ":" + credentials.password) + "\r\n\r\n";
  EXPECT_EQ(status_as(::getuid(), port, authorised), "HTTP/1.0 200 OK")
      << "the application's panel window gets in";
  manager->stop_sidecar();
}

}  // namespace
}  // namespace durnavel::syncthing
