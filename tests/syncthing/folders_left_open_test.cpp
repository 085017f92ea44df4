// A companies folder that an earlier version left open (folders 0755, documents 0644), as another local
// account sees it before and after the program's start closes it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/log_capture.hpp"
#include "support/second_account.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/folder_root.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;

unsigned mode(const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

class FoldersLeftOpen : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture log;
  fs::path home = dir.path() / "home";

  // A home others may pass through, as many desktop homes are.
  FoldersLeftOpen() {
    fs::create_directories(home);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(home, fs::perms(0755));
  }

  // The companies folder as the earlier version left it, with a client's payslip in it.
  fs::path left_open(const std::string& name, unsigned folder_mode) {
    const auto companies = home / name;
    const auto payslip = companies / "Fusteria Puig SL/Nòmines/Nòmina octubre.txt";
    fs::create_directories(payslip.parent_path());
    std::ofstream(payslip) << "nòmina";
    fs::permissions(payslip, fs::perms(0644));
    for (auto folder = payslip.parent_path(); folder != companies; folder = folder.parent_path())
      fs::permissions(folder, fs::perms(0755));
    fs::permissions(companies, fs::perms(folder_mode));
    return payslip;
  }
};

TEST_F(FoldersLeftOpen, AnOpenFolderIsClosedSoNoOtherAccountListsOrReadsItsDocuments) {
  const auto payslip = left_open("Empreses", 0755);
  const auto companies = home / "Empreses";
  ASSERT_TRUE(test::nobody_can_read(payslip));
  ASSERT_TRUE(test::nobody_can_read(companies));

  EXPECT_TRUE(close_left_open(companies.string()));
  EXPECT_EQ(mode(companies), 0700u);
  EXPECT_FALSE(test::nobody_can_read(companies));
  EXPECT_FALSE(test::nobody_can_read(payslip));
  EXPECT_FALSE(test::nobody_can_read(payslip.parent_path()));
  // Below the folder everything keeps its modes: the folder alone shuts it.
  EXPECT_EQ(mode(payslip), 0644u);
  EXPECT_EQ(log.lines_with("folder " + companies.string() +
                           ": an earlier version left it open to other accounts; closed")
                .size(),
            1u);

  EXPECT_FALSE(close_left_open(companies.string())) << "closed once: nothing to tell at the next start";
  EXPECT_EQ(log.lines_with("closed").size(), 1u);
}

// Each of the four opening rights alone opens the folder (searching alone, the execute bits, opens whatever
// inside is readable by a name one knows). Another account's folder is left as it is: its owner opens it
// whatever its mode, and the program never changes it.
TEST_F(FoldersLeftOpen, EachOpeningModeIsClosedAndAPrivateMissingOrAnotherAccountsFolderIsLeftAlone) {
  const struct {
    unsigned mode;
    bool closed;
  } cases[] = {{0755, true}, {0750, true}, {0740, true}, {0710, true}, {0704, true},
               {0701, true}, {0711, true}, {0744, true}, {0700, false}};
  for (const auto& c : cases) {
    const auto name = fmt::format("Empreses {:04o}", c.mode);
    const auto payslip = left_open(name, c.mode);
    EXPECT_EQ(close_left_open((home / name).string()), c.closed) << name;
    EXPECT_EQ(mode(home / name), 0700u) << name;
    EXPECT_FALSE(test::nobody_can_read(payslip)) << name;
  }
  EXPECT_FALSE(close_left_open((home / "not there").string()));
  EXPECT_FALSE(close_left_open("relative/Empreses"));

  const auto theirs = home / "Empreses d’un altre";
  left_open(theirs.filename(), 0755);
  test::give_to_nobody(theirs, home);
  EXPECT_FALSE(close_left_open(theirs.string()));
  EXPECT_EQ(mode(theirs), 0755u);
  EXPECT_EQ(log.lines_with("folder " + theirs.string() +
                           ": other accounts on this computer can open it; another "
                           "account owns it; cannot close it")
                .size(),
            1u);
}

}  // namespace
}  // namespace durnavel::syncthing
