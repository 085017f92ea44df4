#include "shell/app_folders.hpp"

#include <gtest/gtest.h>

namespace durnavel::shell {
namespace {

TEST(AppFolders, StateFolderFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg_state_home;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/s/state", "/home/anna", "/s/state"},
      {nullptr, "/home/anna", "/home/anna/.local/state"},
      {"", "/home/anna", "/home/anna/.local/state"},
      {"relative/state", "/home/anna", "/home/anna/.local/state"},  // relative: ignored
      {nullptr, nullptr, ""},
      {nullptr, "not-absolute", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(user_state_folder(c.xdg_state_home, c.home), std::filesystem::path(c.expected))
        << (c.xdg_state_home ? c.xdg_state_home : "(unset)") << " / " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace durnavel::shell
