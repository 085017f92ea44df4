// The event loop's thin I/O part against stand-in replies: what it polls, what it emits, what it hands the
// refresh, and how it goes on after a failed poll.
#include "syncthing/event_loop.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/http_stub.hpp"
#include "support/program_runtime.hpp"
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
    manager = test::manager_with_port(dir.path(), port);
    manager->set_overview_refresh(
        [this, engine = manager.get()](std::optional<std::string> file) -> Task<void> {
          std::lock_guard lock(mutex);
          refreshes.push_back(std::move(file));
          config_versions.push_back(engine->config_version());
          co_return;
        });
    manager->set_content_changed([this] {
      std::lock_guard lock(mutex);
      ++content_changes;
    });
    start_sync_event_loop(runtime, *manager);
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
  std::vector<std::uint64_t> config_versions;
  int content_changes = 0;                    // the engine's configuration version seen by each refresh
  std::shared_ptr<SyncthingManager> manager;  // outlives the loop: the runtime goes first
  Runtime runtime = test::program_runtime();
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
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(content_changes, 1);
  }
  EXPECT_EQ(refreshed(), (std::vector<std::optional<std::string>>{"f.pdf", "f.pdf"}));
  runtime.stop();
}

// Quiet (the window hidden), the engine holds each poll longer; shown again, the next poll takes the short
// hold that keeps the listings' connections open. A poll's time limit follows its own hold.
TEST_F(EventLoopTest, AQuietManagerAsksTheLongerHoldFromTheNextPollOn) {
  HttpStub stub([this](const std::string&, int index) -> std::optional<std::string> {
    if (index == 0) manager->set_quiet(true);
    if (index == 1) manager->set_quiet(false);
    if (index < 2) return HttpStub::response(200, "OK", "[]");
    return std::nullopt;
  });
  start(stub.port());
  ASSERT_TRUE(test::eventually([&] { return stub.requests().size() == 3; }, 10s));
  const auto requests = stub.requests();
  EXPECT_EQ(target(requests[0]), "GET " + events_path(0, kEventPollHold));
  EXPECT_EQ(target(requests[1]), "GET " + events_path(0, kEventPollHoldQuiet));
  EXPECT_EQ(target(requests[2]), "GET " + events_path(0, kEventPollHold));
  EXPECT_NE(events_path(0, kEventPollHold), events_path(0, kEventPollHoldQuiet));
  runtime.stop();
}

// The next poll follows an answered one at once: a pause there would hold back every change on the page.
// Answered polls come as fast as the same number of plain requests to the same kind of stand-in; a pause of
// even 10 ms after each would add seconds to the two hundred.
TEST_F(EventLoopTest, AnAnsweredPollIsFollowedByTheNextAtOnce) {
  constexpr int kPolls = 200;
  // When each request of a stand-in arrived; the requests after the first `answered` are held.
  struct Arrivals {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::chrono::steady_clock::duration span() {
      std::lock_guard lock(mutex);
      return times.at(kPolls) - times.at(0);
    }
    std::size_t count() {
      std::lock_guard lock(mutex);
      return times.size();
    }
    HttpStub::Script script() {
      return [this](const std::string&, int index) -> std::optional<std::string> {
        {
          std::lock_guard lock(mutex);
          times.push_back(std::chrono::steady_clock::now());
        }
        if (index >= kPolls) return std::nullopt;
        return HttpStub::response(200, "OK", fmt::format(R"([{{"id": {}, "type": "Ping"}}])", index + 1));
      };
    }
  };

  // The floor: the same requests, one after the other, from one task.
  Arrivals plain_arrivals;
  HttpStub plain(plain_arrivals.script());
  auto plain_requests = [](std::uint16_t port) -> Task<void> {
    for (int i = 0; i <= kPolls; ++i) {
      RestTarget target{port, "KEY"};  // named: g++ 12 destroys a braced temporary in co_await twice
      try {
        co_await rest_call(std::move(target), Method::Get, events_path(i), std::nullopt, 200ms);
      } catch (const Failure&) {
      }
    }
  };
  test::run_task(runtime, plain_requests(plain.port()));

  Arrivals loop_arrivals;
  HttpStub stub(loop_arrivals.script());
  start(stub.port());
  ASSERT_TRUE(test::eventually([&] { return loop_arrivals.count() == kPolls + 1; }, 60s))
      << loop_arrivals.count();
  EXPECT_EQ(target(stub.requests().back()), "GET " + events_path(kPolls));
  const auto floor = plain_arrivals.span();
  const auto loop = loop_arrivals.span();
  EXPECT_LT(loop, 2 * floor + 1s) << "polls took " << std::chrono::duration<double>(loop).count()
                                  << " s, plain requests " << std::chrono::duration<double>(floor).count()
                                  << " s";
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
  runtime.stop();
  // What the engine holds after a failed poll is unknown: the refresh after it keeps nothing derived from
  // the configuration read before it.
  std::lock_guard lock(mutex);
  EXPECT_EQ(content_changes, 0);
  ASSERT_EQ(config_versions.size(), 2u);
  EXPECT_NE(config_versions[1], config_versions[0]);
}

// The engine saves its configuration for changes this program did not send (the office's server introducing
// another computer, the engine's own panel): what was derived from the configuration before, such as the
// known primary folder, is read again by the next refresh, and only then.
TEST_F(EventLoopTest, AConfigSavedEventMovesTheConfigurationVersionForTheNextRefresh) {
  HttpStub stub([](const std::string&, int index) -> std::optional<std::string> {
    if (index == 0)
      return HttpStub::response(200, "OK", R"([{"id": 1, "type": "StateChanged", "data": {}}])");
    if (index == 1) return HttpStub::response(200, "OK", R"([{"id": 2, "type": "ConfigSaved", "data": {}}])");
    if (index == 2)
      return HttpStub::response(200, "OK", R"([{"id": 3, "type": "FolderSummary", "data": {}}])");
    return std::nullopt;
  });
  start(stub.port());
  ASSERT_TRUE(test::eventually([&] { return refreshed().size() == 3; }, 10s));
  runtime.stop();
  std::lock_guard lock(mutex);
  ASSERT_EQ(config_versions.size(), 3u);
  EXPECT_NE(config_versions[1], config_versions[0]) << "after ConfigSaved";
  EXPECT_EQ(config_versions[2], config_versions[1]) << "after an event that changes no configuration";
}

// A directory made once events were lost may be one deleted and made again unseen (the engine's watcher
// lost it): its folder's watcher is started again, switched off and on. One made with no event lost is
// left alone. The loss counts for the changes of the same answer that told it.
TEST_F(EventLoopTest, ADirectoryMadeAfterLostEventsStartsItsFoldersWatcherAgain) {
  HttpStub stub([](const std::string&, int index) -> std::optional<std::string> {
    const auto made = [](int id, const char* path) {
      return fmt::format(
          R"([{{"id": {}, "type": "LocalChangeDetected", "data": {{"folder": "f", "path": "{}", "type": "dir", "action": "added"}}}}])",
          id, path);
    };
    // The stub closes each connection after its answer and says so: a write is never sent again, so one
    // sent on a connection the stub had just closed would fail as the engine would never make it fail.
    const std::string closes = "Connection: close\r\n";
    if (index == 0) return HttpStub::response(200, "OK", made(1, "A"), closes);
    if (index == 1) return HttpStub::response(200, "OK", made(5, "B"), closes);  // 2 to 4 lost
    if (index == 2 || index == 3) return HttpStub::response(200, "OK", "{}", closes);
    return std::nullopt;
  });
  start(stub.port());
  ASSERT_TRUE(test::eventually([&] { return stub.requests().size() == 5; }, 10s));
  const auto requests = stub.requests();
  EXPECT_EQ(target(requests[1]), "GET " + events_path(1)) << "no restart without a loss";
  EXPECT_EQ(target(requests[2]), "PATCH /rest/config/folders/f");
  EXPECT_NE(requests[2].find(R"({"fsWatcherEnabled":false})"), std::string::npos) << requests[2];
  EXPECT_EQ(target(requests[3]), "PATCH /rest/config/folders/f");
  EXPECT_NE(requests[3].find(R"({"fsWatcherEnabled":true})"), std::string::npos) << requests[3];
  EXPECT_EQ(target(requests[4]), "GET " + events_path(5));
  runtime.stop();
}

// A poll that got no response means the engine stopped answering: the overview is refreshed before the
// heal's probe, so the page does not go on seeing the last state until a new engine is up.
TEST_F(EventLoopTest, APollWithoutResponseRefreshesBeforeTheHealAndIsRepeatedOnce) {
  std::mutex seen_mutex;
  std::vector<std::size_t> refreshes_seen;  // by each request, the refreshes made before it
  HttpStub stub([&](const std::string&, int index) -> std::optional<std::string> {
    {
      std::lock_guard lock(seen_mutex);
      refreshes_seen.push_back(refreshed().size());
    }
    if (index == 0)
      return HttpStub::response(200, "OK", R"([{"id": 8, "type": "ItemStarted", "data": {"item": "a/b"}}])");
    if (index == 1) return "";  // closed unanswered
    if (index == 2) return HttpStub::response(200, "OK", R"({"ping":"pong"})");
    if (index == 3) return HttpStub::response(200, "OK", "[]");
    return std::nullopt;
  });
  start(stub.port());
  ASSERT_TRUE(test::eventually([&] { return stub.requests().size() == 5; }, 10s));
  const auto requests = stub.requests();
  EXPECT_EQ(target(requests[1]), "GET " + events_path(8));
  EXPECT_EQ(target(requests[2]), "GET /rest/system/ping");
  EXPECT_EQ(target(requests[3]), "GET " + events_path(8));
  EXPECT_EQ(target(requests[4]), "GET " + events_path(8));
  std::lock_guard lock(seen_mutex);
  EXPECT_EQ(refreshes_seen, (std::vector<std::size_t>{0, 1, 2, 2, 3}))
      << "one refresh after the answered poll, one before the probe, one after the repeated poll";
  EXPECT_EQ(refreshed(), (std::vector<std::optional<std::string>>{"b", std::nullopt, "b"}));
  runtime.stop();
}

}  // namespace
}  // namespace durnavel::syncthing
