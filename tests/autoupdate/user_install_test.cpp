#include "autoupdate/user_install.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "autoupdate/start_end.hpp"
#include "autoupdate/update_trial_file.hpp"
#include "base/failure.hpp"
#include "shell/hooks.hpp"
#include "support/files.hpp"
#include "support/second_account.hpp"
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
  const TarEntry program{"d/durnavel-sync", Kind::File, "#!/bin/sh\n", 0755};
  const struct {
    const char* name;
    std::vector<unsigned char> package;
    std::string failure;
  } cases[] = {
      {"absolute path", test::tar_gz({program, {escaped, Kind::File, "x"}}),
       "install: the package names a path outside its folder: " + escaped},
      {"dot-dot", test::tar_gz({program, {"d/../../escaped", Kind::File, "x"}}),
       "install: the package names a path outside its folder: d/../../escaped"},
      {"link leaving the tree", test::tar_gz({program, {"d/out", Kind::Symlink, "../../escaped"}}),
       "install: the package holds a link that leaves its folder: d/out"},
      {"absolute link", test::tar_gz({program, {"d/out", Kind::Symlink, escaped}}),
       "install: the package holds a link that leaves its folder: d/out"},
      {"write through a link",
       test::tar_gz({program, {"d/lnk", Kind::Symlink, "."}, {"d/lnk/x", Kind::File, "x"}}),
       "install: write d/lnk/x: "},
      {"hard link", test::tar_gz({program, {"d/h", Kind::Hardlink, "d/durnavel-sync"}}),
       "install: the package holds a hard link: d/h"},
      {"fifo", test::tar_gz({program, {"d/f", Kind::Fifo, "", 0644}}),
       "install: the package holds a special file: d/f"},
      {"no program", test::tar_gz({{"d/readme", Kind::File, "x"}}),
       "install: the package holds no executable durnavel-sync"},
      {"program not executable", test::tar_gz({{"d/durnavel-sync", Kind::File, "x", 0644}}),
       "install: the package holds no executable durnavel-sync"},
      {"program is a link",
       test::tar_gz({{"d/real", Kind::File, "x", 0755}, {"d/durnavel-sync", Kind::Symlink, "real"}}),
       "install: the package holds no executable durnavel-sync"},
      {"files without a folder", test::tar_gz({{"durnavel-sync", Kind::File, "#!/bin/sh\n", 0755}}),
       "install: the package's files are not in one folder: durnavel-sync"},
      {"a second top-level folder", test::tar_gz({program, {"e/x", Kind::File, "x"}}),
       "install: the package holds more than one top-level folder: e/x"},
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
  // Never the running version or an older one, whatever the caller was told.
  for (const char* version : {"0.11.1", "0.11.0", "0.11.1+rebuilt", "not-a-version", "../0.12.0"}) {
    EXPECT_EQ(failure_of(test::program_package("exit 0"), version),
              fmt::format("install: cannot install version {} over 0.11.1", version));
    EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions"})) << version;
  }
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

TEST_F(UserInstall, TheNewVersionStartsOnlyAfterTheOldProcessEndedAndIsStartedAgainWhileOnTrial) {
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

  // On trial, a start that fails (killed, say) is followed by another, until one ends well.
  fs::remove(ran);
  store_trial_record(root, TrialRecord{"0.11.3", "0.11.1", 0});
  const auto tries = dir.path() / "tries";
  write_program("0.11.3", record + "\necho x >> " + tries.string() + "\n[ $(wc -l < " + tries.string() +
                              ") -ge 2 ] && exit 0\nkill -9 $$");
  switch_current(root, "0.11.3");
  test::WaitingProcess second;
  start_after_exit(layout, "0.11.1", second.pid);
  second.end();
  ASSERT_TRUE(test::eventually([&] { return test::read_file(ran) == "0.11.3\n0.11.3\n"; },
                               std::chrono::milliseconds(5000)));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(test::read_file(ran), "0.11.3\n0.11.3\n") << "a start that ended well is not repeated";
  EXPECT_EQ(current(), "versions/0.11.3");
  EXPECT_EQ(rolled_back_version(root), "");
}

// A version on trial that fails before it can count its own starts is given as many tries, then rolled
// back by the one that waits for it; a failing version that is not on trial is not started again.
TEST_F(UserInstall, AVersionThatNeverGetsToItsOwnStartIsRolledBackAfterItsTries) {
  const auto ran = dir.path() / "ran";
  const std::string record =
      "echo \"$(basename \"$(dirname \"$(readlink -f \"$0\")\")\")\" >> " + ran.string();
  write_program("0.11.1", record);
  write_program("0.11.2", record + "\nexit 3");
  switch_current(root, "0.11.2");
  test::WaitingProcess unwatched;
  start_after_exit(layout, "0.11.1", unwatched.pid);
  unwatched.end();
  ASSERT_TRUE(test::eventually([&] { return fs::exists(ran); }, std::chrono::milliseconds(5000)));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(test::read_file(ran), "0.11.2\n");
  EXPECT_EQ(current(), "versions/0.11.2");

  fs::remove(ran);
  store_trial_record(root, TrialRecord{"0.11.2", "0.11.1", 0});
  test::WaitingProcess old;
  start_after_exit(layout, "0.11.1", old.pid);
  old.end();
  std::string expected;
  for (int i = 0; i <= kFailedStartsBeforeRollBack; ++i) expected += "0.11.2\n";
  expected += "0.11.1\n";
  ASSERT_TRUE(
      test::eventually([&] { return test::read_file(ran) == expected; }, std::chrono::milliseconds(8000)))
      << test::read_file(ran);
  EXPECT_EQ(current(), "versions/0.11.1");
  EXPECT_EQ(rolled_back_version(root), "0.11.2") << "the update skips it from now on";
  EXPECT_EQ(read_trial_record(root), std::nullopt);
}

// The script reads each end of a start on trial as start_end does: one the user or the session asked for is
// not started again, a failure is. Each case's stand-in ends its first start so and its second one cleanly.
TEST_F(UserInstall, AStartOnTrialIsStartedAgainAfterAFailureButNotAfterAnEndAskedFor) {
  const struct {
    const char* name;
    std::string ending;
    int status;  // as the script sees it
    bool again;
  } cases[] = {
      {"a clean quit", "exit 0", 0, false},
      {"log-out's SIGTERM", "kill -TERM $$", 128 + SIGTERM, false},
      {"SIGINT", "kill -INT $$", 128 + SIGINT, false},
      {"SIGHUP", "kill -HUP $$", 128 + SIGHUP, false},
      {"SIGTERM unanswered by a blocked window", fmt::format("exit {}", shell::kUnansweredExitCode),
       shell::kUnansweredExitCode, false},
      {"no display: the session has ended", "exit 75", 75, false},
      {"SIGSEGV", "kill -SEGV $$", 128 + SIGSEGV, true},
      {"SIGABRT", "kill -ABRT $$", 128 + SIGABRT, true},
      {"SIGBUS", "kill -BUS $$", 128 + SIGBUS, true},
      {"SIGILL", "kill -ILL $$", 128 + SIGILL, true},
      {"SIGFPE", "kill -FPE $$", 128 + SIGFPE, true},
      {"SIGKILL", "kill -KILL $$", 128 + SIGKILL, true},
      {"an exit code of its own", "exit 1", 1, true},
      {"a failed start-up", "exit 101", 101, true},
  };
  test::WaitingProcess old;
  std::vector<std::pair<int, fs::path>> scripts;
  for (const auto& c : cases) {
    EXPECT_EQ(start_end_of(c.status), c.again ? StartEnd::Failed : StartEnd::AskedFor) << c.name;
    const auto case_root = dir.path() / fmt::format("case-{}", scripts.size());
    const auto ran = case_root / "ran";
    const auto program = case_root / "versions/0.11.2/durnavel-sync";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\nulimit -c 0\necho x >> '" << ran.string() << "'\n[ $(wc -l < '"
                           << ran.string() << "') -ge 2 ] && exit 0\n"
                           << c.ending << "\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directory_symlink("versions/0.11.2", case_root / "current");
    store_trial_record(case_root, TrialRecord{"0.11.2", "0.11.1", 1});
    scripts.emplace_back(start_after_exit({case_root, "0.11.1"}, "0.11.1", old.pid), ran);
  }
  old.end();
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const auto& [script, ran] = scripts[i];
    ASSERT_TRUE(test::eventually([&] { return ::waitpid(script, nullptr, WNOHANG) == script; },
                                 std::chrono::milliseconds(10000)))
        << cases[i].name;
    EXPECT_EQ(test::read_file(ran), cases[i].again ? "x\nx\n" : "x\n") << cases[i].name;
  }
}

// Two instances of one installation that do not share a runtime folder: the one that lost the race to
// install finds the version already there, and the winner's running copy is left alone.
TEST_F(UserInstall, AVersionAlreadyInstalledByAnotherInstanceIsNeverInstalledAgain) {
  EXPECT_EQ(failure_of(test::program_package("exit 0")), "installed");
  const auto program = root / "versions/0.11.2/durnavel-sync";
  const auto before = fs::last_write_time(program);
  struct stat first {};
  ASSERT_EQ(::stat(program.c_str(), &first), 0);
  EXPECT_EQ(failure_of(test::program_package("exit 1")), "install: version 0.11.2 is already installed");
  EXPECT_EQ(failure_of(test::program_package("exit 1"), "0.11.1"),
            "install: cannot install version 0.11.1 over 0.11.1");
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, first.st_ino) << "the running copy was replaced";
  EXPECT_EQ(fs::last_write_time(program), before);
  EXPECT_EQ(current(), "versions/0.11.2");
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions"}));
}

// An unpacked package lying in a folder with other things, or straight in the home, which holds the
// installation root itself: only the program is copied.
TEST_F(UserInstall, InstallCopiesOnlyThePackagesFilesWhereverItWasUnpacked) {
  const auto home = dir.path() / "home";
  const auto downloads = home / "Downloads";
  fs::create_directories(downloads / "old-project");
  std::ofstream(downloads / "photos.zip") << "photos";
  std::ofstream(downloads / "old-project/notes.txt") << "notes";
  for (const auto& folder : {downloads, home}) {
    std::ofstream(folder / "durnavel-sync") << "#!/bin/sh\n";
    fs::permissions(folder / "durnavel-sync", fs::perms::owner_all);
  }
  const auto fresh = home / ".local/share/durnavel-sync";
  const auto bin = home / ".local/bin", apps = home / ".local/share/applications";
  install_from_folder(downloads, fresh, "0.11.1", bin, apps);
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(fresh / "versions"))
    names.push_back(e.path().string());
  EXPECT_EQ(names, (std::vector<std::string>{(fresh / "versions/0.11.1").string(),
                                             (fresh / "versions/0.11.1/durnavel-sync").string()}));

  // From the home itself (the same version again: a repair is allowed, and replaces a damaged copy).
  fs::remove(fresh / "versions/0.11.1/durnavel-sync");
  std::ofstream(fresh / "versions/0.11.1/junk") << "x";
  install_from_folder(home, fresh, "0.11.1", bin, apps);
  names.clear();
  for (const auto& e : fs::recursive_directory_iterator(fresh)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0.11.1", "current", "durnavel-sync", "versions"}));
  EXPECT_EQ(fs::read_symlink(fresh / "current"), "versions/0.11.1");

  fs::remove(home / "durnavel-sync");
  EXPECT_THROW(install_from_folder(home, fresh, "0.11.2", bin, apps), Failure);
  EXPECT_EQ(fs::read_symlink(fresh / "current"), "versions/0.11.1");
}

TEST_F(UserInstall, KeepsOnlyTheRunningVersionAndTheNewOne) {
  write_program("0.10.0", "exit 0");
  write_program("0.11.0", "exit 0");
  EXPECT_EQ(failure_of(test::program_package("exit 0")), "installed");
  std::vector<std::string> versions;
  for (const auto& e : fs::directory_iterator(root / "versions")) versions.push_back(e.path().filename());
  std::sort(versions.begin(), versions.end());
  EXPECT_EQ(versions, (std::vector<std::string>{"0.11.1", "0.11.2"}));
}

// As an account without root's rights, which a read-only folder does stop: a package holding one can be
// installed again after a roll-back, and an interrupted unpack of it is cleared.
TEST_F(UserInstall, ReadOnlyFoldersOfAPackageNeverBlockARemoval) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  test::give_to_nobody(root, dir.path());
  const auto package = test::tar_gz({{"d/durnavel-sync", Kind::File, "#!/bin/sh\n", 0755},
                                     {"d/ro/", Kind::Directory, "", 0555},
                                     {"d/ro/file", Kind::File, "x", 0444}});
  const auto install_as_nobody = [&] {
    return test::as_nobody([&] {
      try {
        install_package(layout, package, "0.11.2");
        return true;
      } catch (const Failure&) {
        return false;
      }
    });
  };
  ASSERT_TRUE(install_as_nobody());
  EXPECT_EQ(fs::status(root / "versions/0.11.2/ro").permissions() & fs::perms::all, fs::perms(0555));
  switch_current(root, "0.11.1");  // rolled back
  EXPECT_TRUE(install_as_nobody()) << "reinstalled over its own read-only folder";
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions"}));

  fs::create_directories(root / ".staging-AbC123/ro");
  fs::create_directories(root / ".old-XyZ789/ro");
  test::give_to_nobody(root, dir.path());
  fs::permissions(root / ".staging-AbC123/ro", fs::perms(0555));
  fs::permissions(root / ".old-XyZ789/ro", fs::perms(0555));
  EXPECT_TRUE(test::as_nobody([&] {
    remove_stale_staging(root);
    return true;
  }));
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions"}));
}

// An install killed while it unpacks leaves its staging folder; the next install, or a start, clears it,
// but never one that a running install holds.
TEST_F(UserInstall, AKilledUnpackLeavesNothingBehindForLong) {
  const auto big = test::tar_gz({{"d/durnavel-sync", Kind::File, "#!/bin/sh\n", 0755},
                                 {"d/big", Kind::File, std::string(300u << 20, '\0')}});
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      install_package(layout, big, "0.11.2");
    } catch (...) {
    }
    ::_exit(0);
  }
  const auto staging = [&] {
    for (const auto& name : root_entries())
      if (name.starts_with(".staging-")) return true;
    return false;
  };
  EXPECT_TRUE(test::eventually(staging, std::chrono::milliseconds(20000)));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(staging()) << "the unpack ended before it was killed";

  StagedVersion held = stage_package(layout, test::program_package("exit 0"), "0.11.2");
  EXPECT_EQ(root_entries().size(), 3u) << "the stale staging went, the fresh one is there";
  remove_stale_staging(root);
  EXPECT_EQ(root_entries().size(), 3u) << "a running install keeps its staging folder";
  held = StagedVersion();
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions"}));
}

// Killed writes of the trial record or of the rolled-back version leave their temporary files; they go with
// the other leftovers, and the records themselves, and files merely named alike, stay.
TEST_F(UserInstall, TheTemporaryFilesOfKilledRecordWritesGoWithTheLeftovers) {
  for (const char* name : {"on-trial.a1B2c3", "rolled-back.Zz09xY", "on-trial", "rolled-back",
                           "on-trial.notes", "on-trial.a1B2c3.keep"})
    std::ofstream(root / name) << "x";
  remove_stale_staging(root);
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "on-trial", "on-trial.a1B2c3.keep",
                                                      "on-trial.notes", "rolled-back", "versions"}));
}

}  // namespace
}  // namespace durnavel::autoupdate
