// The application's engine and the office's server on loopback: the server connects, a file made on the
// server arrives and the page hears `sync:changed`, also after the application's engine was killed and
// healed by the event loop.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/engine_events.hpp"
#include "support/loopback_pair.hpp"
#include "syncthing/event_loop.hpp"

namespace durnavel::syncthing {
namespace {

using namespace std::chrono_literals;

class LoopbackEngines : public ::testing::Test {
 protected:
  std::size_t changes() const { return harness.shell.emitted("sync:changed").size(); }
  // Connected, and no `sync:changed` for two seconds: whatever the engines had to say has been said.
  bool settled() {
    if (!pair.connected()) return false;
    const auto before = changes();
    std::this_thread::sleep_for(2s);
    return changes() == before;
  }

  // The engine wired to the page as the application wires it.
  std::shared_ptr<SyncthingManager> connected(std::shared_ptr<SyncthingManager> manager) {
    connect_engine_events(harness.app, *manager);
    return manager;
  }

  test::AppEngineHarness harness;
  test::LoopbackPair pair{
      harness,
      connected(harness.manager({}, {.locate_engine = {}, .start_event_loop = start_sync_event_loop}))};
};

TEST_F(LoopbackEngines, ServerConnectsAndItsChangesReachThePageAlsoAfterAHeal) {
  ASSERT_TRUE(test::eventually([&] { return pair.connected(); }, 60s));
  ASSERT_TRUE(test::eventually([&] { return settled(); }, 60s));

  auto before = changes();
  pair.write_on_server("Client A/doc1.txt", "first");
  ASSERT_TRUE(test::eventually([&] { return pair.arrived("Client A/doc1.txt", "first"); }, 60s));
  EXPECT_TRUE(test::eventually([&] { return changes() > before; }, 20s));

  // The application's engine dies; the event loop's next poll heals it and the server reconnects.
  const auto old = pair.st->engine_processes();
  for (const int pid : old) ::kill(pid, SIGKILL);
  ASSERT_TRUE(test::eventually(
      [&] {
        const auto now = pair.st->engine_processes();
        return !now.empty() && std::find(now.begin(), now.end(), old.front()) == now.end();
      },
      60s))
      << "the event loop restarts the engine by itself";
  ASSERT_TRUE(test::eventually([&] { return settled(); }, 90s));

  // The new engine numbers its events from 1 again; the loop must follow it.
  before = changes();
  pair.write_on_server("Client A/doc2.txt", "second");
  ASSERT_TRUE(test::eventually([&] { return pair.arrived("Client A/doc2.txt", "second"); }, 60s));
  EXPECT_TRUE(test::eventually([&] { return changes() > before; }, 20s));
  EXPECT_EQ(harness.event_loop_starts(), 1);
}

}  // namespace
}  // namespace durnavel::syncthing
