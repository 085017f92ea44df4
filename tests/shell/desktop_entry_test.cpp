#include "shell/desktop_entry.hpp"

#include <gtest/gtest.h>

namespace durnavel::shell {
namespace {

TEST(DesktopEntry, ExecQuotesWhatTheLauncherWouldOtherwiseSplitOrExpand) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/usr/bin/durnavel-sync", "--minimized"}, "/usr/bin/durnavel-sync --minimized"},
      {{"/opt/Durnavel Sync/durnavel-sync", "--minimized"}, R"("/opt/Durnavel Sync/durnavel-sync" --minimized)"},
      {{"/opt/100%/app"}, "/opt/100%%/app"},
      {{"/opt/a$HOME`id`/app"}, R"("/opt/a\\$HOME\\`id\\`/app")"},
      {{R"(/opt/say "hi"/app)"}, R"("/opt/say \\"hi\\"/app")"},
      {{R"(/opt/back\slash/app)"}, R"("/opt/back\\\\slash/app")"},
      {{"/opt/it's;here/app"}, R"("/opt/it's;here/app")"},
      {{"/opt/new\nline/app"}, "\"/opt/new\\nline/app\""},
      {{""}, "\"\""},
  };
  for (const auto& [command, exec] : cases) EXPECT_EQ(desktop_exec_value(command), exec) << command[0];
}

TEST(DesktopEntry, AutostartEntryRunsTheProgramMinimized) {
  const auto text = autostart_entry_text("Durnavel Sync", {"/usr/bin/durnavel-sync", "--minimized"});
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n"));
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Durnavel Sync\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/usr/bin/durnavel-sync --minimized\n"), std::string::npos);
  EXPECT_TRUE(autostart_entry_enabled(text));
}

TEST(DesktopEntry, AnEntryTheUserSwitchedOffIsNotEnabled) {
  const std::pair<std::string, bool> cases[] = {
      {"[Desktop Entry]\nExec=x\n", true},
      {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=x\nHidden = true\r\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
      {"# Hidden=true\n[Desktop Entry]\nExec=x\n", true},
  };
  for (const auto& [text, enabled] : cases) EXPECT_EQ(autostart_entry_enabled(text), enabled) << text;
}

}  // namespace
}  // namespace durnavel::shell
