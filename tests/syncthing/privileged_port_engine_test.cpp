// A recorded port that the engine may not bind (not one in use: a privileged port, for a process without
// the right to bind one), against the real syncthing. In a file of its own: the test takes that right
// from its whole process, and from the engines it starts, before any thread exists.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "support/syncthing_harness.hpp"
#include "syncthing/credential_files.hpp"

namespace durnavel::syncthing {
namespace {

// Binds 127.0.0.1:`port` as the engine does; 0 on success, else errno.
int bind_error(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const int error = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// Takes the right to bind ports below 1024 from this thread and whatever it starts later (threads, and
// programs they run, also as root). Without that right to begin with, there is nothing to take.
void give_up_privileged_ports() {
  ::prctl(PR_CAPBSET_DROP, CAP_NET_BIND_SERVICE, 0, 0, 0);  // fails without the right to change it: fine
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  const auto bit = CAP_TO_MASK(CAP_NET_BIND_SERVICE);
  auto& word = data[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)];
  word.effective &= ~bit;
  word.permitted &= ~bit;
  word.inheritable &= ~bit;
  ::syscall(SYS_capset, &header, data);
}

TEST(PrivilegedPortEngine, ARecordedPortTheEngineMayNotBindIsReplacedOnce) {
  // A privileged port that nothing listens on (checked while binding it is still allowed, as root).
  std::uint16_t privileged = 0;
  for (std::uint16_t port = 1000; port > 600 && privileged == 0; --port) {
    const int error = bind_error(port);
    if (error == 0 || error == EACCES) privileged = port;
  }
  ASSERT_NE(privileged, 0);
  give_up_privileged_ports();
  ASSERT_EQ(bind_error(privileged), EACCES) << "port " << privileged << " is still ours to bind";

  test::EngineHarness harness;
  std::filesystem::create_directories(harness.app_home());
  write_file(harness.app_home() / ".gui-port", std::to_string(privileged));
  auto manager = harness.manager();
  harness.run(manager->ensure_running(harness.runtime));
  const auto port = manager->gui_port();
  EXPECT_NE(port, privileged);
  EXPECT_EQ(read_file(harness.app_home() / ".gui-port"), std::to_string(port));
  EXPECT_TRUE(harness.run(manager->request(Method::Get, "/rest/system/status")).at("myID").is_string());
  EXPECT_EQ(
      harness.log_lines("port " + std::to_string(privileged) + " cannot be used (Permission denied)").size(),
      1u);
  manager->stop_sidecar();
}

}  // namespace
}  // namespace durnavel::syncthing
