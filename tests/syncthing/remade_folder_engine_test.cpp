// A client folder deleted and made again, at the office's server or here: a file written into it here
// afterwards reaches the server within a minute, although the engine's own watcher lost that folder.
#include <gtest/gtest.h>

#include <fstream>

#include "support/loopback_pair.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/event_loop.hpp"

namespace durnavel::syncthing {
namespace {

using namespace std::chrono_literals;

class RemadeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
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

}  // namespace
}  // namespace durnavel::syncthing
