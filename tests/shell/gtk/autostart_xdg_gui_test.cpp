// Start at logon through the XDG autostart folder, with the entry read back by GIO's own desktop-entry
// parser and launched the way a session starts it.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "shell/gtk/autostart_xdg.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::gtk {
namespace {

using test::read_file;

TEST(XdgAutostart, EnableDisableAndQueryUnderXdgConfigHome) {
  test::TempDir dir;
  setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  XdgAutostart autostart("com.durnavel.sync", "Durnavel Sync", "/usr/bin/durnavel-sync");
  const auto entry = dir.path() / "config" / "autostart" / "com.durnavel.sync.desktop";
  EXPECT_EQ(autostart.entry_path(), entry);
  EXPECT_FALSE(autostart.is_enabled());

  autostart.enable();  // creates the folders
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_NE(read_file(entry).find("\nExec=/usr/bin/durnavel-sync --minimized\n"), std::string::npos);
  autostart.enable();  // again: still one entry
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

  autostart.disable();
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(autostart.is_enabled());
  autostart.disable();  // nothing to remove

  // Switched off in the session's settings: not enabled; enabling writes a working entry again.
  std::filesystem::create_directories(entry.parent_path());
  std::ofstream(entry)
      << "[Desktop Entry]\nType=Application\nExec=/usr/bin/durnavel-sync --minimized\nHidden=true\n";
  EXPECT_FALSE(autostart.is_enabled());
  autostart.enable();
  EXPECT_TRUE(autostart.is_enabled());
}

TEST(XdgAutostart, WithoutXdgConfigHomeTheEntryGoesUnderHomeConfig) {
  test::TempDir dir;
  setenv("HOME", dir.path().c_str(), 1);
  for (const char* value : {"", "relative/config"}) {
    setenv("XDG_CONFIG_HOME", value, 1);
    EXPECT_EQ(XdgAutostart("id", "n", "/x").entry_path(),
              dir.path() / ".config" / "autostart" / "id.desktop");
  }
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(xdg_config_home(), dir.path() / ".config");
}

TEST(XdgAutostart, TheSessionStartsTheProgramWithExactlyMinimizedWhateverItsPath) {
  test::TempDir dir;
  // A program whose path a careless Exec line would split or expand.
  const auto folder = dir.path() / "Durnavel Sync $HOME `x` \"q\" \\b (1)";
  std::filesystem::create_directories(folder);
  const auto program = folder / "durnavel-sync";
  const auto args_file = dir.path() / "args";
  std::ofstream(program) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                         << args_file.string() << ".tmp' && mv '" << args_file.string() << ".tmp' '"
                         << args_file.string() << "'\n";
  ::chmod(program.c_str(), 0755);

  XdgAutostart autostart("com.durnavel.sync", "Durnavel Sync", program, dir.path() / "config");
  autostart.enable();

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(autostart.entry_path().c_str());
  ASSERT_NE(info, nullptr) << read_file(autostart.entry_path());
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Durnavel Sync");
  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
  g_object_unref(info);

  for (int i = 0; i < 500 && !std::filesystem::exists(args_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read_file(args_file), program.string() + "\n--minimized\n");
}

}  // namespace
}  // namespace durnavel::gtk

int main(int argc, char** argv) {
  // GIO starts the program detached; as the subreaper of its own descendants the test collects it.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int result = 0;
  {
    // A home of its own before GIO first reads the environment: nothing lands in the real one.
    durnavel::test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / ".local" / "share").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  while (::waitpid(-1, nullptr, 0) > 0) {
  }
  return result;
}
