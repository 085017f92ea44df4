// The main screen at rest, on a clock the test moves, against an engine that closes a connection left idle
// for 15 s and counts the connections it accepts: the event loop's held poll and the overview refresh after
// each answer, and the page's two listings every 30 s side by side (the clients and the client's folder).
// With the kept connections open, the screen opens none. The same count against the real engine
// (list_folder_connections_engine_test) runs by hand only, as a loaded machine's delays change it.
#include <gtest/gtest.h>

#include <atomic>

#include "commands/browse_commands.hpp"
#include "support/calls_at_once.hpp"
#include "support/files.hpp"
#include "support/keep_alive_stub.hpp"
#include "support/main_screen_wiring.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/engine_read.hpp"
#include "syncthing/event_loop.hpp"
#include "syncthing/rest_connections.hpp"

namespace durnavel::commands {
namespace {

using namespace std::chrono_literals;
using test::KeepAliveStub;
using Time = std::chrono::steady_clock::time_point;

constexpr auto kEngineIdleClose = 15s;
constexpr auto kPageRefresh = 30s;

// The path of a request line ("GET /rest/db/status?folder=companies HTTP/1.1"), without its query.
std::string request_path(const std::string& line) {
  const auto start = line.find(' ') + 1;
  return line.substr(start, line.find_first_of("? ", start) - start);
}

class IdleScreenConnections : public ::testing::Test {
 protected:
  IdleScreenConnections() {
    engine.set_idle_close(kEngineIdleClose);
    engine.move_time_to(now);
    companies = h.root() / "companies";
    test::write_file(companies / "Client" / "Factura 1.pdf");
    const auto home = h.root() / "engine";
    test::write_file(home / ".gui-port", std::to_string(engine.port()));
    syncthing::SyncthingManager::Options options;
    options.connection_clock = [this] { return now.load(); };
    manager = h.manager(home, std::move(options));
    manager->load_credentials();
    test::wire_main_screen(h.app, manager);
    register_browse_commands(table);
    // As many connections as are kept, opened at once as the start's reads open them: the screen at rest
    // needs no more, so from here on every new one is the screen's.
    const syncthing::EngineGet get = [this](const std::string& path) {
      return manager->get_if_running(path);
    };
    const std::vector<std::string> pings(syncthing::kMaxIdleConnections, "/rest/system/ping");
    h.run(syncthing::read_all_or_nothing(get, pings, pings.size()));
    EXPECT_EQ(engine.accepted(), static_cast<int>(pings.size()));
    h.runtime.spawn(syncthing::event_loop(*manager));
    EXPECT_TRUE(engine.await_long_poll_held());
  }

  // The engine as the screen reads it: one folder shared with the office's server, nothing to do. The event
  // poll is held for its timeout and answered with no event.
  static KeepAliveStub::Answer script(const std::string& line, int) {
    return request_path(line) == "/rest/events" ? KeepAliveStub::Answer::LongPoll
                                                : KeepAliveStub::Answer::Reply;
  }
  std::string reply(const std::string& line) const {
    const Json folder = {{"id", "companies"},
                         {"path", companies.string()},
                         {"paused", false},
                         {"devices", {{{"deviceID", "ME"}}, {{"deviceID", "PEER"}}}}};
    const std::map<std::string, Json> replies = {
        {"/rest/events", Json::array()},
        {"/rest/config/folders", Json::array({folder})},
        {"/rest/config/folders/companies", folder},
        {"/rest/system/status", {{"myID", "ME"}}},
        {"/rest/db/status", {{"needTotalItems", 0}, {"needFiles", 0}}},
        {"/rest/system/connections", {{"connections", {{"PEER", {{"connected", true}}}}}}},
        {"/rest/db/completion", {{"needItems", 0}}},
        {"/rest/folder/errors", {{"errors", Json::array()}}},
        {"/rest/db/need", {{"progress", Json::array()}, {"queued", Json::array()}, {"rest", Json::array()}}},
        {"/rest/db/remoteneed", {{"files", Json::array()}}},
    };
    const auto found = replies.find(request_path(line));
    return found == replies.end() ? "{}" : found->second.dump();
  }

  // The screen for `span`, a second at a time: the engine closes what idled too long and answers the poll
  // once due, after which the refresh's reads are done when the next poll is held; every 30 s the page
  // lists the clients and the client's folder at once.
  void run_screen(std::chrono::seconds span) {
    for (auto second = 1s; second <= span; ++second) {
      now = now.load() + 1s;
      engine.move_time_to(now);
      ASSERT_TRUE(engine.await_long_poll_held()) << "the event loop's next poll";
      if (second % kPageRefresh == 0s) list_at_once({"/", "/Client"});
    }
  }

  void list_at_once(const std::vector<std::string>& paths) {
    std::vector<nlohmann::ordered_json> args;
    for (const auto& path : paths) args.push_back({{"path", path}});
    for (const auto& [ok, listing] : test::calls_at_once(h.app, table, "list_folder", args)) {
      EXPECT_TRUE(ok && listing.size() == 1u) << listing;
    }
  }

  // Declared first, so that what the engine and the clock read outlives the runtime's tasks.
  std::atomic<Time> now{Time{} + 1000h};
  std::filesystem::path companies;
  KeepAliveStub engine{script, [this](const std::string& line) { return reply(line); }};
  test::AppEngineHarness h;
  std::shared_ptr<syncthing::SyncthingManager> manager;
  CommandTable table;
};

TEST_F(IdleScreenConnections, TheScreenAtRestOpensNoConnection) {
  for (int window = 0; window < 2; ++window) {
    const int before = engine.accepted();
    run_screen(120s);
    EXPECT_EQ(engine.accepted() - before, 0) << "new connections in the 120 s window " << window;
  }
}

}  // namespace
}  // namespace durnavel::commands
