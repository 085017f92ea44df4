// The engine locked down from its first start, against the real syncthing: the configuration the engine
// first runs with, and a panel that nobody without its credentials can use, from another account either.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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
  harness.run(manager->ensure_running(harness.app));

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
