#include "autoupdate/semantic_version.hpp"

#include <gtest/gtest.h>

namespace durnavel::autoupdate {
namespace {

TEST(SemanticVersion, ReadsOnlyStrictVersions) {
  for (const char* good : {"0.11.1", "1.0.0-rc.1", "1.0.0-alpha-2.x", "1.2.3+build.7", "1.0.0-0.3.7+exp",
                           "18446744073709551615.0.0"}) {
    EXPECT_TRUE(parse_semantic_version(good)) << good;
  }
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
        "1.2.3 ", "1.2.x", "-1.2.3", "1.2.3-é", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each is older than the next.
  const char* ascending[] = {
      "0.9.9",         "0.11.1",         "0.11.2-alpha", "0.11.2-alpha.1", "0.11.2-alpha.beta", "0.11.2-beta",
      "0.11.2-beta.2", "0.11.2-beta.11", "0.11.2-rc.1",  "0.11.2",         "0.11.10",           "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto older = *parse_semantic_version(ascending[i]);
    const auto newer = *parse_semantic_version(ascending[i + 1]);
    EXPECT_TRUE(compare_versions(older, newer) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_versions(newer, older) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_TRUE(compare_versions(*parse_semantic_version("0.11.2+a"), *parse_semantic_version("0.11.2+b")) ==
              0);
}

}  // namespace
}  // namespace durnavel::autoupdate
