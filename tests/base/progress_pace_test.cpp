#include "base/progress_pace.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace durnavel {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressPace::Clock;

TEST(ProgressPace, TheFirstAndTheLastAlwaysGoOutTheOnesBetweenAtMostFiveASecond) {
  struct Report {
    std::size_t done;
    std::chrono::milliseconds at;
    bool out;
  };
  const std::vector<Report> reports = {
      {0, 0ms, true},     // the start
      {1, 10ms, false},   // too soon after it
      {2, 199ms, false},  // still too soon
      {3, 200ms, true},   // the interval passed
      {4, 300ms, false},  // counted from the last one out, not from the last one asked
      {5, 400ms, true},   //
      {10, 410ms, true},  // the end, however soon
  };
  ProgressPace pace;
  const Clock::time_point start{};
  for (const auto& report : reports) {
    SCOPED_TRACE(report.done);
    EXPECT_EQ(pace.lets_through(report.done, 10, start + report.at), report.out);
  }
}

// A plan over 100,000 files that takes ten seconds tells the page about fifty times, the end included.
TEST(ProgressPace, AHundredThousandReportsInTenSecondsBecomeAboutFifty) {
  ProgressPace pace;
  const std::size_t total = 100'000;
  std::size_t out = 0;
  bool last_out = false;
  for (std::size_t done = 0; done <= total; ++done) {
    const Clock::time_point now{std::chrono::microseconds(done * 100)};
    last_out = pace.lets_through(done, total, now);
    if (last_out) ++out;
  }
  EXPECT_TRUE(last_out);
  EXPECT_GE(out, 50u);
  EXPECT_LE(out, 52u);
}

}  // namespace
}  // namespace durnavel
