// A client folder deleted and made again, at the office's server or here: a file written into it here
// afterwards reaches the server within a minute, although the engine's own watcher lost that folder.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/loopback_pair.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/event_loop.hpp"

namespace durnavel::syncthing {
namespace {

using namespace std::chrono_literals;

class RemadeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loop's overview refresh, held on demand as a slow one would be, while the engine's events pile up.
    pair.st->set_overview_refresh([this](std::optional<std::string>) -> Task<void> {
      while (hold_loop) {
        loop_held = true;
        co_await sleep_for(50ms);
      }
      loop_held = false;
    });
    ASSERT_TRUE(test::eventually([&] { return pair.connected(); }, 60s));
    pair.write_on_server("Client A/first.txt", "first");
    ASSERT_TRUE(test::eventually([&] { return pair.arrived("Client A/first.txt", "first"); }, 60s));
  }

  bool at_server(const std::filesystem::path& relative, const std::string& content) const {
    return read_file(pair.server_dir / relative) == content;
  }
  void scan_server() { pair.server.rest(Method::Post, "/rest/db/scan?folder=" + pair.folder_id); }

  // Written here as a user would: only the engine's watcher can tell it (its full rescan is an hour away).
  void write_here(const std::filesystem::path& relative, const std::string& content) {
    std::ofstream(pair.app_dir / relative, std::ios::binary) << content;
  }

  // Syncthing 1.19 keeps the latest 1,000 events of a subscription: as many items deleted or made push
  // out every event before them.
  static constexpr int kEngineEvents = 1000;

  void write_items_here(const std::string& dir) {
    std::filesystem::create_directory(pair.app_dir / dir);
    for (int i = 0; i < kEngineEvents; ++i) write_here(fmt::format("{}/{:04}.txt", dir, i), "item");
  }
  long items_at_server(const std::string& dir) const {
    std::error_code error;
    const std::filesystem::directory_iterator items(pair.server_dir / dir, error);
    return error ? 0 : std::distance(begin(items), end(items));
  }
  bool gone_at_server(const std::string& dir) const {
    return !std::filesystem::exists(pair.server_dir / dir);
  }

  // Runs `work` while the loop stands still after an answer, as behind a slow refresh, so that the events
  // `work` makes pile up in the engine; true when the loop stood still, `work` held and the loop went on.
  bool while_loop_held(const std::function<bool()>& work) {
    hold_loop = true;
    // A scan changes the folder's state: its event ends the loop's poll, and the loop stops in the refresh.
    harness.run(pair.st->request(Method::Post, "/rest/db/scan?folder=" + pair.folder_id));
    const bool done = test::eventually([&] { return loop_held.load(); }, 60s) && work();
    hold_loop = false;
    return done && test::eventually([&] { return !loop_held.load(); }, 60s);
  }

  std::atomic<bool> hold_loop{false};
  std::atomic<bool> loop_held{false};
  test::EngineHarness harness;
  test::LoopbackPair pair{
      harness, harness.manager({}, {.locate_engine = {}, .start_event_loop = start_sync_event_loop})};
};

TEST_F(RemadeFolder, DeletedAndMadeAgainAtTheServer) {
  std::filesystem::remove_all(pair.server_dir / "Client A");
  scan_server();
  ASSERT_TRUE(test::eventually([&] { return !std::filesystem::exists(pair.app_dir / "Client A"); }, 60s));
  std::filesystem::create_directory(pair.server_dir / "Client A");
  scan_server();
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(pair.app_dir / "Client A"); }, 60s));
  std::this_thread::sleep_for(
      3s);  // the engine's watcher has taken in the new folder, as far as it ever will

  write_here("Client A/after.txt", "made here");
  EXPECT_TRUE(test::eventually([&] { return at_server("Client A/after.txt", "made here"); }, 60s));
}

TEST_F(RemadeFolder, DeletedAndMadeAgainHere) {
  std::filesystem::remove_all(pair.app_dir / "Client A");
  ASSERT_TRUE(test::eventually([&] { return !std::filesystem::exists(pair.server_dir / "Client A"); }, 60s));
  std::filesystem::create_directory(pair.app_dir / "Client A");
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(pair.server_dir / "Client A"); }, 60s));
  std::this_thread::sleep_for(3s);

  write_here("Client A/after.txt", "made here");
  EXPECT_TRUE(test::eventually([&] { return at_server("Client A/after.txt", "made here"); }, 60s));
}

// "Client A"'s deletion (2 events) and then "Client B"'s (1,001), while the loop is busy: every event of
// "Client A" is pushed out, and the loop never sees that it was deleted.
TEST_F(RemadeFolder, MadeAgainAfterItsDeletionWasLostFromTheEvents) {
  write_items_here("Client B");
  ASSERT_TRUE(test::eventually([&] { return items_at_server("Client B") == kEngineEvents; }, 180s));
  ASSERT_TRUE(while_loop_held([&] {
    std::filesystem::remove_all(pair.app_dir / "Client A");
    std::filesystem::remove_all(pair.app_dir / "Client B");
    return test::eventually([&] { return gone_at_server("Client A") && gone_at_server("Client B"); }, 120s);
  }));

  std::filesystem::create_directory(pair.app_dir / "Client A");
  ASSERT_TRUE(test::eventually([&] { return !gone_at_server("Client A"); }, 60s));
  std::this_thread::sleep_for(3s);

  write_here("Client A/after.txt", "made here");
  EXPECT_TRUE(test::eventually([&] { return at_server("Client A/after.txt", "made here"); }, 60s));
}

// A large client folder deleted, then restored from a copy, each while the loop is busy: the folder's own
// event, the first of each, is pushed out by its items' both times.
TEST_F(RemadeFolder, RestoredWhileItsOwnEventsWereLost) {
  write_items_here("Client B");
  ASSERT_TRUE(test::eventually([&] { return items_at_server("Client B") == kEngineEvents; }, 180s));
  ASSERT_TRUE(while_loop_held([&] {
    std::filesystem::remove_all(pair.app_dir / "Client B");
    return test::eventually([&] { return gone_at_server("Client B"); }, 120s);
  }));
  ASSERT_TRUE(while_loop_held([&] {
    write_items_here("Client B");
    return test::eventually([&] { return items_at_server("Client B") == kEngineEvents; }, 180s);
  }));
  std::this_thread::sleep_for(3s);

  write_here("Client B/after.txt", "made here");
  EXPECT_TRUE(test::eventually([&] { return at_server("Client B/after.txt", "made here"); }, 60s));
}

}  // namespace
}  // namespace durnavel::syncthing
