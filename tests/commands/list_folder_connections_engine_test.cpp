// list_folder against the real engine, counting the connections it opens. The engine closes a connection
// left idle for 15 s; the reads of the overview refresh after each event poll go round the kept connections
// and keep them open, so an idle main screen's listings, every 30 s and two side by side, open none.
// Listings in quick succession find the three connections of the last one open and read side by side on
// them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "browse/folder_listing.hpp"
#include "browse/sync_index.hpp"
#include "commands/browse_commands.hpp"
#include "support/calls_at_once.hpp"
#include "support/files.hpp"
#include "support/main_screen_wiring.hpp"
#include "support/syncthing_harness.hpp"
#include "syncthing/event_loop.hpp"

namespace durnavel::commands {
namespace {

using namespace std::chrono_literals;
using syncthing::Method;

// A device ID in the engine's own format, for an office server that never connects: the listing then
// makes all three of its index reads (the server's need list included).
const std::string kServer = "MFZWI3D-BONSGYC-YLTMRWG-C43ENR5-QXGZDMM-FZWI3DP-BONSGYY-LTMRWAD";

class ListFolderConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    h.run(manager->ensure_running(h.runtime));
    const std::string own = h.run(manager->request(Method::Get, "/rest/system/status")).at("myID");
    h.run(manager->request(Method::Post, "/rest/config/devices",
                           Json{{"deviceID", kServer}, {"addresses", {"tcp://127.0.0.1:9"}}}));
    test::write_file(companies / "Client" / "Factura 1.pdf");
    h.run(manager->request(Method::Post, "/rest/config/folders",
                           Json{{"id", "companies"},
                                {"path", companies.string()},
                                {"devices", {{{"deviceID", own}}, {{"deviceID", kServer}}}}}));
    test::wire_main_screen(h.app, manager);
    register_browse_commands(table);
  }

  // `count` GETs at once, as a listing's reads are: afterwards at least that many connections are kept.
  void warm(std::size_t count) {
    const syncthing::EngineGet get = [this](const std::string& path) {
      return manager->get_if_running(path);
    };
    h.run(syncthing::read_all_or_nothing(get, std::vector<std::string>(count, "/rest/system/ping"), count));
  }

  // The page's list_folder of each of `paths`, all at once; how many connections they opened.
  std::uint64_t connections_opened_by_list_folder(const std::vector<std::string>& paths = {"/Client"}) {
    const std::uint64_t before = manager->connections_opened();
    std::vector<nlohmann::ordered_json> args;
    for (const auto& path : paths) args.push_back({{"path", path}});
    for (const auto& [ok, listing] : test::calls_at_once(h.app, table, "list_folder", args)) {
      EXPECT_TRUE(ok) << listing;
      EXPECT_EQ(listing.size(), 1u) << listing;
    }
    return manager->connections_opened() - before;
  }

  explicit ListFolderConnections(bool event_loop = false)
      : manager(event_loop ? h.manager({}, {.locate_engine = {},
                                            .start_event_loop = syncthing::start_sync_event_loop})
                           : h.manager()) {}

  test::AppEngineHarness h;
  std::shared_ptr<syncthing::SyncthingManager> manager;
  std::filesystem::path companies = h.root() / "companies";
  CommandTable table;
};

// As the application runs: the event loop polls and refreshes the overview after every poll.
class IdleMainScreen : public ListFolderConnections {
 protected:
  IdleMainScreen() : ListFolderConnections(true) {}
};

TEST_F(IdleMainScreen, TwoListingsEvery30sOpenNoConnection) {
  // The main screen's two listings (the clients, the client's folder) side by side, as the page makes them
  // every 30 s, while the event loop polls.
  const std::vector<std::string> screen{"/", "/Client"};
  connections_opened_by_list_folder(screen);
  for (int round = 0; round < 2; ++round) {
    std::this_thread::sleep_for(30s);
    EXPECT_EQ(connections_opened_by_list_folder(screen), 0u) << "round " << round;
  }
}

TEST_F(ListFolderConnections, ListingsInQuickSuccessionReadSideBySideOnTheirConnections) {
  warm(browse::kSyncIndexReads);
  EXPECT_EQ(connections_opened_by_list_folder(), 0u);

  // The reads of the next listing, as list_folder makes them: all three under way at once.
  std::atomic<int> in_flight = 0, most = 0;
  const syncthing::EngineGet get = [this](const std::string& path) { return manager->get_if_running(path); };
  const syncthing::EngineGetText get_text = [&](const std::string& path) -> Task<std::string> {
    most = std::max(most.load(), ++in_flight);
    std::string text = co_await manager->get_text_if_running(path);
    --in_flight;
    co_return text;
  };
  const syncthing::FolderRef folder{"companies", companies.string(), kServer};
  const std::uint64_t before = manager->connections_opened();
  const auto readers = browse::sync_index_readers(manager->kept_connections());
  h.run(browse::list_folder(get, get_text, folder, "/Client", {}, readers));
  EXPECT_EQ(most.load(), 3);
  EXPECT_EQ(manager->connections_opened() - before, 0u);
}

}  // namespace
}  // namespace durnavel::commands
