// folder_privacy through the dispatcher: what the set-up and a location change tell the user about a folder
// other accounts can open, held against what the closing they run then does to it.
#include "commands/folder_privacy_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/second_account.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/folder_root.hpp"

namespace durnavel::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FolderPrivacyCommands : public ::testing::Test {
 protected:
  test::TempDir dir;
  shell::FakeShell shell{{dir.path() / "data", dir.path() / "logs"}};
  Runtime runtime{1, 1};
  config::AppConfig config;
  App app{shell, runtime, config};
  CommandTable table;
  fs::path home = dir.path() / "home";

  // A home others may pass through, as many desktop homes are.
  FolderPrivacyCommands() {
    register_folder_privacy_commands(table);
    fs::create_directories(home);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(home, fs::perms(0755));
  }
  ~FolderPrivacyCommands() override { runtime.stop(); }

  Json privacy(const std::string& path) {
    auto answer = std::make_shared<std::promise<Json>>();
    auto future = answer->get_future();
    const shell::CommandCall call(
        "folder_privacy", Json{{"path", path}},
        [answer](bool ok, const Json& value) { answer->set_value(ok ? value : Json("failed")); });
    EXPECT_TRUE(dispatch(app, table, call));
    return future.wait_for(10s) == std::future_status::ready ? future.get() : Json("no answer");
  }
  // A folder holding a client's folder, with `mode`.
  fs::path folder(const std::string& name, unsigned mode) {
    const auto made = home / name;
    fs::create_directories(made / "Fusteria Puig SL");
    fs::permissions(made / "Fusteria Puig SL", fs::perms(0755));
    fs::permissions(made, fs::perms(mode));
    return made;
  }
  static unsigned mode(const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()); }
};

TEST_F(FolderPrivacyCommands, AFolderIsClosableWhenItsGroupOrOthersMayListOrEnterIt) {
  for (const unsigned m : {0755u, 0750u, 0705u, 0744u, 0711u, 0701u, 0710u, 0700u}) {
    const auto place = folder(std::to_string(m), m);
    EXPECT_EQ(privacy(place.string()), Json(m != 0700u ? "closable" : "private")) << std::oct << m;
  }
  EXPECT_EQ(privacy((home / "not yet made").string()), Json("private")) << "the set-up makes it private";
  EXPECT_EQ(privacy("relative/folder"), Json("private"));
}

// One rule for what the screen says and what the closing does: a link leads to the folder the documents go
// to, which is closed when it is this account's; another account's folder stays open to that account
// whatever its mode, and the program never changes it.
TEST_F(FolderPrivacyCommands, WhatTheScreenIsToldIsWhatTheClosingThenDoes) {
  test::LogCapture log;
  const auto own_open = folder("Own open", 0755);
  const auto theirs_open = folder("Theirs open", 0755);
  const auto theirs_closed = folder("Theirs closed", 0700);
  test::give_to_nobody(theirs_open, home);
  test::give_to_nobody(theirs_closed, home);
  fs::create_symlink(own_open, home / "Link to own");
  fs::create_symlink(folder("Theirs behind a link", 0750), home / "Link to theirs");
  test::give_to_nobody(home / "Theirs behind a link", home);

  const struct {
    fs::path place;
    const char* said;
    unsigned mode_after;
  } cases[] = {
      {home / "Link to own", "closable", 0700},  // checked first: it closes the folder below
      {own_open, "private", 0700},
      {theirs_open, "staysOpen", 0755},
      {theirs_closed, "staysOpen", 0700},
      {home / "Link to theirs", "staysOpen", 0750},
      {folder("Own private", 0700), "private", 0700},
  };
  for (const auto& c : cases) {
    const auto what = c.place.filename().string();
    EXPECT_EQ(privacy(c.place.string()), Json(c.said)) << what;
    syncthing::prepare_folder_root(c.place.string());
    EXPECT_EQ(mode(c.place), c.mode_after) << what;
    EXPECT_EQ(test::nobody_can_read(c.place), std::string(c.said) == "staysOpen") << what;
    EXPECT_EQ(test::nobody_can_read(c.place / "Fusteria Puig SL"), std::string(c.said) == "staysOpen")
        << what;
    EXPECT_EQ(
        log.lines_with("folder " + c.place.string() + ": other accounts on this computer can open it").size(),
        std::string(c.said) == "staysOpen" ? 1u : 0u)
        << what;
  }
  EXPECT_EQ(log.lines_with("could open it; closed").size(), 1u) << "the link's folder alone was closed";
}

// Where another account can take the folder away and put one of its own in its place, nothing kept there
// is private: the program could not tell the folder it syncs from the one put there.
TEST_F(FolderPrivacyCommands, APlaceAnotherAccountCanReplaceStaysOpen) {
  const auto parent = [&](const std::string& name, unsigned mode) {
    fs::create_directories(home / name);
    fs::permissions(home / name, fs::perms(mode));
    return home / name;
  };
  const auto shared = parent("Shared", 0777);
  const auto sticky = parent("Sticky", 01777);
  const auto group_writable = parent("Group", 0770);
  const auto write_only = parent("Write no search", 0752);  // others may write but not search: no rename
  const auto theirs = parent("Theirs", 0755);
  const auto deep_shared = parent("Deep", 0777);
  fs::create_directories(deep_shared / "Inner");
  fs::permissions(deep_shared / "Inner", fs::perms(0755));
  for (const auto& at : {shared, sticky, group_writable, write_only, theirs, deep_shared / "Inner"}) {
    fs::create_directories(at / "Empreses");
    fs::permissions(at / "Empreses", fs::perms(0700));
  }
  fs::create_directories(sticky / "Nobody's");
  test::give_to_nobody(sticky / "Nobody's", home);
  fs::create_directories(sticky / "Nobody's" / "Empreses");
  test::give_to_nobody(theirs, home);
  ::chown((theirs / "Empreses").c_str(), ::geteuid(), ::getegid());
  fs::create_symlink(shared / "Empreses", home / "Link into shared");
  fs::create_symlink(home / "Own", shared / "Link to own");
  fs::create_directories(home / "Own");
  fs::permissions(home / "Own", fs::perms(0700));

  const struct {
    fs::path place;
    const char* said;
  } cases[] = {
      {shared / "Empreses", "staysOpen"},
      {shared / "Not yet made", "staysOpen"},
      {sticky / "Empreses", "private"},
      {sticky / "Not yet made", "private"},
      {sticky / "Nobody's" / "Empreses", "staysOpen"},
      {group_writable / "Empreses", "staysOpen"},
      {write_only / "Empreses", "private"},
      {theirs / "Empreses", "staysOpen"},
      {deep_shared / "Inner" / "Empreses", "staysOpen"},
      {home / "Link into shared", "staysOpen"},
      {shared / "Link to own", "staysOpen"},
      {home / "Own", "private"},
  };
  for (const auto& c : cases) EXPECT_EQ(privacy(c.place.string()), Json(c.said)) << c.place;
  EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 8)
      << "nothing was left behind where the file system was tried";
}

// A file system that shows every folder open and takes a change of modes without keeping it, as a memory
// stick or a shared partition mounted with fixed modes does.
class ModesNotKept : public FolderPrivacyCommands {
 protected:
  fs::path disk = dir.path() / "disk";
  fs::path mounted = home / "Stick";
  bool mounted_ok = false;

  ModesNotKept() {
    fs::create_directories(disk);
    fs::create_directories(mounted);
    fs::permissions(disk, fs::perms(0755));
    const std::string command = "bindfs --perms=a+rX --chmod-ignore '" + disk.string() + "' '" +
                                mounted.string() + "' >/dev/null 2>&1";
    mounted_ok = std::system(command.c_str()) == 0;
  }
  ~ModesNotKept() override {
    if (mounted_ok) std::system(("umount '" + mounted.string() + "' >/dev/null 2>&1").c_str());
  }
};

TEST_F(ModesNotKept, AFolderWhoseFileSystemKeepsNoModesStaysOpenAndIsNeverReportedClosed) {
  ASSERT_TRUE(mounted_ok) << "bindfs (scripts/setup.sh installs it) mounts the test's file system";
  test::LogCapture log;
  fs::create_directories(mounted / "Empreses" / "Fusteria Puig SL");
  ::chmod((mounted / "Empreses").c_str(), 0700);
  ASSERT_EQ(mode(mounted / "Empreses"), 0755u) << "the mount keeps no modes";

  EXPECT_EQ(privacy((mounted / "Empreses").string()), Json("staysOpen"));
  EXPECT_EQ(privacy((mounted / "Not yet made").string()), Json("staysOpen")) << "it would be made open";
  EXPECT_EQ(privacy(mounted.string()), Json("staysOpen")) << "the mount's own root";
  EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1)
      << "nothing was left behind where the file system was tried";

  const auto closing = close_to_others(mounted / "Empreses");
  EXPECT_EQ(closing.before, FolderPrivacy::Closable);
  EXPECT_EQ(closing.after, FolderPrivacy::StaysOpen) << "the change did not hold";
  EXPECT_TRUE(test::nobody_can_read(mounted / "Empreses" / "Fusteria Puig SL"));

  syncthing::prepare_folder_root((mounted / "Empreses").string());
  syncthing::prepare_folder_root((mounted / "New").string());
  EXPECT_EQ(log.lines_with("its file system kept it open").size(), 1u);
  EXPECT_EQ(log.lines_with("does not keep the modes it was made with").size(), 1u);
  EXPECT_EQ(log.lines_with("; closed").size(), 0u);
}

}  // namespace
}  // namespace durnavel::commands
