#include "autoupdate/package_paths.hpp"

#include <gtest/gtest.h>

namespace durnavel::autoupdate {
namespace {

TEST(PackagePaths, EntriesStayBelowTheStagingFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"durnavel-sync", "durnavel-sync"},
      {"./durnavel-sync", "durnavel-sync"},
      {"lib/", "lib"},
      {"lib//a.so", "lib/a.so"},
      {"/etc/passwd", "-"},
      {"../x", "-"},
      {"lib/../../x", "-"},
      {"a/..", "-"},
      {"", "-"},
      {".", ""},
      {"./", ""},
      {std::string("a\0b", 3), "-"},
  };
  for (const auto& [name, expected] : cases) {
    const auto path = package_entry_path(name);
    EXPECT_EQ(path ? path->string() : "-", expected) << name;
  }
}

TEST(PackagePaths, LinksMayOnlyLeadDownward) {
  const std::pair<const char*, bool> cases[] = {
      {"libfoo.so.1", true}, {"sub/dir/file", true}, {"./x", true}, {"../x", false},
      {"a/../b", false},     {"/usr/bin/x", false},  {"", false},
  };
  for (const auto& [target, inside] : cases) EXPECT_EQ(link_stays_inside(target), inside) << target;
}

}  // namespace
}  // namespace durnavel::autoupdate
