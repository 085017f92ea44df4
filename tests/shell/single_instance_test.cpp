#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "support/temp_dir.hpp"

namespace durnavel::shell {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstance, SecondStartHandsItsArgumentsAndFolderToTheFirst) {
  test::TempDir dir;
  std::promise<SecondStart> received;
  SingleInstance first(dir.path() / "run");
  ASSERT_EQ(first.acquire([&](SecondStart start) { received.set_value(std::move(start)); }),
            SingleInstance::Role::Primary);

  SingleInstance second(dir.path() / "run");
  ASSERT_EQ(second.acquire(nullptr), SingleInstance::Role::Secondary);
  const SecondStart sent{{"/usr/bin/durnavel-sync", "--minimized", "ünïcode arg"}, "/home/someone"};
  EXPECT_TRUE(SingleInstance::hand_over(dir.path() / "run", sent));

  auto future = received.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  const SecondStart got = future.get();
  EXPECT_EQ(got.args, sent.args);
  EXPECT_EQ(got.cwd, sent.cwd);
}

TEST(SingleInstance, StaleSocketOfAnEndedInstanceDoesNotBlockTheNextStart) {
  test::TempDir dir;
  const auto run = dir.path() / "run";
  {
    SingleInstance ended(run);
    ASSERT_EQ(ended.acquire(nullptr), SingleInstance::Role::Primary);
  }
  // Leave a socket file behind as a crashed instance would.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (run / "instance.sock").c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  SingleInstance next(run);
  std::promise<void> got;
  ASSERT_EQ(next.acquire([&](SecondStart) { got.set_value(); }), SingleInstance::Role::Primary);
  EXPECT_TRUE(SingleInstance::hand_over(run, {{"x"}, "/"}));
  EXPECT_EQ(got.get_future().wait_for(5s), std::future_status::ready);
}

TEST(SingleInstance, HungFirstInstanceDoesNotHoldTheSecondStartBeyondItsLimit) {
  test::TempDir dir;
  const auto run = dir.path() / "run";
  std::filesystem::create_directories(run);
  // A listener that accepts nothing and never answers.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (run / "instance.sock").c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(SingleInstance::hand_over(run, {{"x"}, "/"}, 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  ::close(fd);
}

TEST(SingleInstance, ARuntimeFolderDeeperThanASocketAddressHoldsStillWorks) {
  test::TempDir dir;
  // Deeper than the 108 bytes a socket address holds, as a session may place its runtime folder.
  const auto run = dir.path() / std::string(60, 'r') / std::string(60, 'u') / "com.durnavel.sync";
  ASSERT_GT((run / "instance.sock").string().size(), sizeof(sockaddr_un::sun_path));
  std::promise<SecondStart> received;
  SingleInstance first(run);
  ASSERT_EQ(first.acquire([&](SecondStart start) { received.set_value(std::move(start)); }),
            SingleInstance::Role::Primary);
  EXPECT_TRUE(std::filesystem::is_socket(run / "instance.sock")) << "the socket lies in the private folder";

  SingleInstance second(run);
  ASSERT_EQ(second.acquire(nullptr), SingleInstance::Role::Secondary);
  EXPECT_TRUE(SingleInstance::hand_over(run, {{"--minimized"}, "/"}));
  auto future = received.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get().args, std::vector<std::string>{"--minimized"});
}

TEST(SingleInstance, FolderIsPrivateToTheUser) {
  test::TempDir dir;
  SingleInstance instance(dir.path() / "run");
  ASSERT_EQ(instance.acquire(nullptr), SingleInstance::Role::Primary);
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(dir.path() / "run").permissions() & perms::all, perms::owner_all);
}

}  // namespace
}  // namespace durnavel::shell
