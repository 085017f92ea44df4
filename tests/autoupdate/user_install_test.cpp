#include "autoupdate/user_install.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/failure.hpp"
#include "support/files.hpp"
#include "support/syncthing_harness.hpp"
#include "support/tar_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting_process.hpp"

namespace durnavel::autoupdate {
namespace {

namespace fs = std::filesystem;
using test::TarEntry;
using Kind = TarEntry::Kind;

class UserInstall : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path root = dir.path() / "install";
  shell::InstallLayout layout{root, "0.11.1"};

  UserInstall() {
    write_program("0.11.1", "exit 0");
    fs::create_directory_symlink("versions/0.11.1", root / "current");
  }

  void write_program(const std::string& version, const std::string& script) {
    fs::create_directories(root / "versions" / version);
    const auto program = root / "versions" / version / "durnavel-sync";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  std::string current() const { return fs::read_symlink(root / "current").string(); }
  std::vector<std::string> root_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string failure_of(const std::vector<unsigned char>& package, const std::string& version = "0.11.2") {
    try {
      install_package(layout, package, version);
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "installed";
  }
};

TEST_F(UserInstall, AVerifiedPackageGoesBesideTheOldVersionAndCurrentSwitchesToIt) {
  EXPECT_EQ(failure_of(test::program_package("exit 0")), "installed");
  EXPECT_EQ(current(), "versions/0.11.2");
  EXPECT_TRUE(fs::exists(root / "versions/0.11.1/durnavel-sync")) << "the old version stays for a roll-back";
  EXPECT_EQ(fs::read_symlink(root / "current/share/latest"), "readme.txt");
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions"})) << "no staging folder left";
  EXPECT_EQ(shell::install_layout_of(root / "versions/0.11.2/durnavel-sync")->root, root);
}

TEST_F(UserInstall, APackageThatReachesOutsideOrLacksTheProgramChangesNothing) {
  const std::string escaped = (dir.path() / "escaped").string();
  const TarEntry program{"durnavel-sync", Kind::File, "#!/bin/sh\n", 0755};
  const struct {
    const char* name;
    std::vector<unsigned char> package;
    std::string failure;
  } cases[] = {
      {"absolute path", test::tar_gz({program, {escaped, Kind::File, "x"}}),
       "install: the package names a path outside its folder: " + escaped},
      {"dot-dot", test::tar_gz({program, {"../escaped", Kind::File, "x"}}),
       "install: the package names a path outside its folder: ../escaped"},
      {"link leaving the tree", test::tar_gz({program, {"out", Kind::Symlink, "../../escaped"}}),
       "install: the package holds a link that leaves its folder: out"},
      {"absolute link", test::tar_gz({program, {"out", Kind::Symlink, escaped}}),
       "install: the package holds a link that leaves its folder: out"},
      {"write through a link",
       test::tar_gz({program, {"lnk", Kind::Symlink, "."}, {"lnk/x", Kind::File, "x"}}),
       "install: write lnk/x: "},
      {"hard link", test::tar_gz({program, {"h", Kind::Hardlink, "durnavel-sync"}}),
       "install: the package holds a hard link: h"},
      {"fifo", test::tar_gz({program, {"f", Kind::Fifo, "", 0644}}), "install: the package holds a special file: f"},
      {"no program", test::tar_gz({{"readme", Kind::File, "x"}}),
       "install: the package holds no executable durnavel-sync"},
      {"program not executable", test::tar_gz({{"durnavel-sync", Kind::File, "x", 0644}}),
       "install: the package holds no executable durnavel-sync"},
      {"program is a link",
       test::tar_gz({{"real", Kind::File, "x", 0755}, {"durnavel-sync", Kind::Symlink, "real"}}),
       "install: the package holds no executable durnavel-sync"},
      {"not an archive", {'P', 'K', 3, 4, 0, 0}, "install: unreadable package: "},
      {"empty archive", test::tar_gz({}), "install: the package is empty"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(failure_of(c.package).starts_with(c.failure)) << c.name << ": " << failure_of(c.package);
    EXPECT_EQ(current(), "versions/0.11.1") << c.name;
    EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions"})) << c.name;
    EXPECT_FALSE(fs::exists(root / "versions/0.11.2")) << c.name;
    EXPECT_FALSE(fs::exists(escaped)) << c.name;
  }
  EXPECT_EQ(failure_of(test::program_package("exit 0"), "0.11.1"),
            "install: cannot install version 0.11.1 over 0.11.1");
}

TEST_F(UserInstall, OnlyAPerUserInstallationCanUpdateItself) {
  EXPECT_EQ(updatable_installation(root / "versions/0.11.1/durnavel-sync").version, "0.11.1");
  for (const fs::path& executable : {fs::path("/usr/bin/durnavel-sync"), dir.path() / "build/durnavel-sync",
                                     root / "versions/0.11.1/other-name"}) {
    try {
      updatable_installation(executable);
      ADD_FAILURE() << executable;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "this build cannot update itself: it is not a per-user installation");
    }
  }
  // Start entries go through `current`, so that they follow a switch.
  EXPECT_EQ(shell::launch_path_for(root / "versions/0.11.1/durnavel-sync"), root / "current/durnavel-sync");
  EXPECT_EQ(shell::launch_path_for("/usr/bin/durnavel-sync"), "/usr/bin/durnavel-sync");
}

TEST_F(UserInstall, AFirstInstallPutsTheLauncherAndTheMenuEntryThroughCurrent) {
  const auto unpacked = dir.path() / "unpacked";
  fs::create_directories(unpacked);
  std::ofstream(unpacked / "durnavel-sync") << "#!/bin/sh\n";
  fs::permissions(unpacked / "durnavel-sync", fs::perms::owner_all);
  const auto fresh = dir.path() / "fresh", bin = dir.path() / "bin", apps = dir.path() / "applications";
  install_from_folder(unpacked, fresh, "0.11.1", bin, apps);
  EXPECT_EQ(fs::read_symlink(fresh / "current"), "versions/0.11.1");
  EXPECT_EQ(fs::read_symlink(bin / "durnavel-sync"), fresh / "current/durnavel-sync");
  EXPECT_TRUE(test::read_file(apps / "com.durnavel.sync.desktop")
                  .find("Exec=" + (fresh / "current/durnavel-sync").string() + "\n") != std::string::npos);
  EXPECT_TRUE(fs::exists(unpacked / "durnavel-sync")) << "the unpacked package is left as it was";
}

TEST_F(UserInstall, TheNewVersionStartsOnlyAfterTheOldProcessEndedAndAFailingOneRollsBack) {
  const auto ran = dir.path() / "ran";
  const std::string record =
      "echo \"$(basename \"$(dirname \"$(readlink -f \"$0\")\")\")\" >> " + ran.string();
  write_program("0.11.1", record);
  write_program("0.11.2", record);
  switch_current(root, "0.11.2");

  test::WaitingProcess old;
  start_after_exit(layout, "0.11.1", old.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(fs::exists(ran)) << "started while the old process still ran";
  old.end();
  ASSERT_TRUE(test::eventually([&] { return fs::exists(ran); }, std::chrono::milliseconds(5000)));
  EXPECT_EQ(test::read_file(ran), "0.11.2\n");
  EXPECT_EQ(current(), "versions/0.11.2");

  // A version that fails at its start: `current` goes back and the previous version starts.
  fs::remove(ran);
  write_program("0.11.3", "exit 3");
  switch_current(root, "0.11.3");
  test::WaitingProcess second;
  start_after_exit(layout, "0.11.1", second.pid);
  second.end();
  ASSERT_TRUE(test::eventually([&] { return fs::exists(ran); }, std::chrono::milliseconds(5000)));
  EXPECT_EQ(test::read_file(ran), "0.11.1\n");
  EXPECT_EQ(current(), "versions/0.11.1");
}

}  // namespace
}  // namespace durnavel::autoupdate
