#include "browse/index_reader_claims.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace durnavel::browse {
namespace {

// Two listings side by side on four open connections read on three and one; once one ends, the next
// listing finds its readers free again.
TEST(IndexReaderClaims, ListingsUnderWayShareTheOpenConnections) {
  IndexReaderClaims claims;
  std::optional<IndexReaderClaims::Claim> clients(std::in_place, claims, 4);
  const auto folder = claims.claim(4);
  EXPECT_EQ(clients->readers(), 3u);
  EXPECT_EQ(folder.readers(), 1u);
  clients.reset();
  EXPECT_EQ(claims.claim(4).readers(), 3u);
}

// Listings start and end on the runtime's threads at once: every claim comes back whole, and the next
// listing finds the connections free.
TEST(IndexReaderClaims, ClaimsFromManyThreadsAtOnceAllComeBack) {
  IndexReaderClaims claims;
  std::vector<std::thread> listings;
  for (int t = 0; t < 8; ++t) {
    listings.emplace_back([&claims] {
      for (int i = 0; i < 20'000; ++i) EXPECT_GE(claims.claim(4).readers(), 1u);
    });
  }
  for (auto& listing : listings) listing.join();
  EXPECT_EQ(claims.claim(4).readers(), 3u);
}

// Each engine's listings divide its own connections: claims held on another (another application in the
// same process) take none of them.
TEST(IndexReaderClaims, ClaimsOnAnotherEngineTakeNothingFromThisOne) {
  IndexReaderClaims first, second;
  const auto held = first.claim(4);
  ASSERT_EQ(held.readers(), 3u);
  EXPECT_EQ(second.claim(4).readers(), 3u);
}

}  // namespace
}  // namespace durnavel::browse
