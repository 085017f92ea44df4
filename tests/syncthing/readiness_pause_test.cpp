#include <gtest/gtest.h>

#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {
namespace {

using std::chrono::milliseconds;

// A new engine answers within a few hundred milliseconds: the first probes follow each other closely, the
// later ones are spaced, and the whole wait still ends after about the budget.
TEST(ReadinessPause, QuickAtFirstThenSpacedThenGivesUp) {
  EXPECT_EQ(readiness_pause(milliseconds(0)), kReadinessQuickPause);
  EXPECT_EQ(readiness_pause(kReadinessQuickSpan - milliseconds(1)), kReadinessQuickPause);
  EXPECT_EQ(readiness_pause(kReadinessQuickSpan), kReadinessPause);
  EXPECT_EQ(readiness_pause(kReadinessBudget), std::nullopt);

  milliseconds waited{0};
  int probes = 1;
  while (auto pause = readiness_pause(waited)) {
    waited += *pause;
    ++probes;
    ASSERT_LT(probes, 1000) << "the wait never ends";
  }
  EXPECT_GE(waited, kReadinessBudget);
  EXPECT_LT(waited, kReadinessBudget + kReadinessPause);
}

}  // namespace
}  // namespace durnavel::syncthing
