// The event loop's thin I/O part against stand-in replies: what it polls, what it emits, what it hands the
// refresh, and how it goes on after a failed poll.
#include "syncthing/event_loop.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/http_stub.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/event_reply.hpp"

namespace durnavel::syncthing {
namespace {

using test::HttpStub;
using namespace std::chrono_literals;

class EventLoopTest : public ::testing::Test {
 protected:
  void start(std::uint16_t port) {
    auto manager = test::manager_with_port(dir.path(), port);
    manager->set_overview_refresh([this](App&, std::optional<std::string> file) -> Task<void> {
      std::lock_guard lock(mutex);
      refreshes.push_back(std::move(file));
      co_return;
    });
    app.state().manage(manager);
    start_sync_event_loop(app);
  }
  std::vector<std::optional<std::string>> refreshed() {
    std::lock_guard lock(mutex);
    return refreshes;
  }
  static std::string target(const std::string& request) {
    return request.substr(0, request.find(" HTTP/1.1"));
  }

  test::TempDir dir;
  std::mutex mutex;
  std::vector<std::optional<std::string>> refreshes;
  Runtime runtime{2, 1};
  shell::FakeShell shell;
  config::AppConfig config;
  App app{shell, runtime, config};
};

TEST_F(EventLoopTest, PollsFromTheLastIdEmitsOncePerReplyAndRefreshesAfterEach) {
  HttpStub stub([](const std::string&, int index) -> std::optional<std::string> {
    if (index == 0) {
      return HttpStub::response(200, "OK", R"([
        {"id": 3, "type": "ItemStarted", "data": {"item": "Client/2024/f.pdf"}},
        {"id": 4, "type": "LocalIndexUpdated", "data": {}},
        {"id": 5, "type": "ItemFinished", "data": {"item": "other"}}])");
    }
    if (index == 1) return HttpStub::response(200, "OK", "[]");
    return std::nullopt;  // the third poll waits
  });
  start(stub.port());
  ASSERT_TRUE(test::eventually([&] { return stub.requests().size() == 3 && refreshed().size() == 2; }, 10s));
  const auto requests = stub.requests();
  EXPECT_EQ(target(requests[0]), "GET " + events_path(0));
  EXPECT_EQ(target(requests[1]), "GET " + events_path(5));
  EXPECT_EQ(target(requests[2]), "GET " + events_path(5));
  const auto changed = shell.emitted("sync:changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(changed[0].payload.is_null());
  EXPECT_EQ(refreshed(), (std::vector<std::optional<std::string>>{"f.pdf", "f.pdf"}));
  runtime.stop();
}

// The next poll follows an answered one at once: a pause there would hold back every change on the page.
// Twenty answered polls take a moment; with even a short pause after each they would take many seconds.
TEST_F(EventLoopTest, AnAnsweredPollIsFollowedByTheNextAtOnce) {
  HttpStub stub([](const std::string&, int index) -> std::optional<std::string> {
    if (index < 20)
      return HttpStub::response(200, "OK", fmt::format(R"([{{"id": {}, "type": "Ping"}}])", index + 1));
    return std::nullopt;
  });
  start(stub.port());
  EXPECT_TRUE(test::eventually([&] { return stub.requests().size() == 21; }, 3s)) << stub.requests().size();
  EXPECT_EQ(target(stub.requests().back()), "GET " + events_path(20));
  runtime.stop();
}

TEST_F(EventLoopTest, AFailedPollRefreshesWithoutAFileAndPollsAgainWithTheSameCursor) {
  HttpStub stub([](const std::string&, int index) -> std::optional<std::string> {
    if (index == 0)
      return HttpStub::response(200, "OK", R"([{"id": 8, "type": "ItemStarted", "data": {"item": "a/b"}}])");
    if (index == 1) return HttpStub::response(500, "Internal Server Error", "");
    return std::nullopt;
  });
  start(stub.port());
  ASSERT_TRUE(test::eventually([&] { return stub.requests().size() == 3; }, 10s));
  EXPECT_EQ(target(stub.requests()[2]), "GET " + events_path(8));
  EXPECT_EQ(refreshed(), (std::vector<std::optional<std::string>>{"b", std::nullopt}));
  EXPECT_TRUE(shell.emitted("sync:changed").empty());
  runtime.stop();
}

}  // namespace
}  // namespace durnavel::syncthing
