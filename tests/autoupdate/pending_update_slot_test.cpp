#include "autoupdate/pending_update_slot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/fake/fake_shell.hpp"
#include "support/program_runtime.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::autoupdate {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
  Clock::Monotonic::time_point now{};
  Clock clock() {
    Clock c;
    c.monotonic = [this] { return now; };
    return c;
  }
};

TEST(PendingUpdateSlot, HoldsOneUpdateWhoseAgeFollowsTheMonotonicClock) {
  ManualClock time;
  time.now += 1000s;
  PendingUpdateSlot slot(time.clock());
  EXPECT_FALSE(slot.holds());
  EXPECT_FALSE(slot.age());

  slot.store({{"0.11.1", "0.11.2"}, {1, 2, 3}});
  time.now += 30s;
  slot.store({{"0.11.1", "0.11.3"}, {4, 5}});  // replaces the first, and its age starts again
  EXPECT_EQ(slot.age(), 0s);
  time.now += 90s;
  EXPECT_EQ(slot.age(), 90s);
  time.now -= 200s;  // a reading before the store: zero, never negative
  EXPECT_EQ(slot.age(), 0s);

  const auto taken = slot.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->update.new_version, "0.11.3");
  EXPECT_EQ(taken->package, (PackageBytes{4, 5}));
  EXPECT_FALSE(slot.take());
  EXPECT_FALSE(slot.holds());
  EXPECT_FALSE(slot.age());
}

TEST(PendingUpdateSlot, OfRacingTakersExactlyOneGetsTheUpdate) {
  for (int round = 0; round < 50; ++round) {
    PendingUpdateSlot slot;
    slot.store({{"a", "b"}, PackageBytes(1024, 7)});
    std::atomic<int> winners = 0;
    std::vector<std::thread> takers;
    for (int i = 0; i < 4; ++i) takers.emplace_back([&] { winners += slot.take() ? 1 : 0; });
    for (auto& t : takers) t.join();
    ASSERT_EQ(winners, 1);
  }
}

TEST(PendingUpdateSlot, WithoutARegisteredSlotStoringLosesTheUpdate) {
  test::TempDir dir;
  shell::FakeShell shell{{dir.path(), dir.path()}};
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  store_pending_update(app, {"a", "b"}, {1});
  EXPECT_FALSE(has_pending_update(app));
  EXPECT_FALSE(pending_update_age(app));
  EXPECT_FALSE(take_pending_update(app));

  app.state().manage(std::make_shared<PendingUpdateSlot>());
  store_pending_update(app, {"a", "b"}, {1});
  EXPECT_TRUE(has_pending_update(app));
  EXPECT_TRUE(take_pending_update(app));
  runtime.stop();
}

}  // namespace
}  // namespace durnavel::autoupdate
