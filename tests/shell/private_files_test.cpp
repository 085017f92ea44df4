// The program's files as another local account sees them: the folders it makes for the clients'
// documents and for itself are closed to it, an open folder the user chose is closed at the set-up,
// and the web view's data moves out of the installation root into the application's state folder.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/private_folder.hpp"
#include "shell/web_data_folders.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/second_account.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/folder_root.hpp"

namespace durnavel {
namespace {

namespace fs = std::filesystem;

class PrivateFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture log;
  fs::path home = dir.path() / "home";

  // A home as a desktop account has it: others may pass through.
  PrivateFiles() {
    fs::create_directories(home);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(home, fs::perms(0755));
  }
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    fs::permissions(file, fs::perms(0644));
  }
  static unsigned mode(const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()); }
};

TEST_F(PrivateFiles, AFolderRootTheProgramMakesIsClosedToOtherAccounts) {
  const auto companies = home / "Durnavel/Empreses";
  syncthing::prepare_folder_root(companies.string());
  EXPECT_EQ(mode(home / "Durnavel"), 0700u);
  EXPECT_EQ(mode(companies), 0700u);
  // The engine then writes the documents as the server has them.
  const auto payslip = companies / "Fusteria Puig SL/Nòmines/Nòmina octubre.txt";
  write(payslip, "nòmina");
  EXPECT_FALSE(test::nobody_can_read(payslip));
  EXPECT_FALSE(test::nobody_can_read(companies));
  EXPECT_TRUE(log.lines_with("other accounts").empty());
}

// A folder the user chose that its group or others can list or enter is closed, as the set-up and a location
// change tell the user. One that only its owner opens is left alone and unremarked.
TEST_F(PrivateFiles, AnOpenFolderTheUserChoseIsClosed) {
  const struct {
    unsigned mode;
    bool open;
  } cases[] = {{0755, true}, {0750, true}, {0705, true}, {0740, true}, {0711, true}, {0700, false}};
  int n = 0;
  for (const auto& c : cases) {
    const auto chosen = home / ("Chosen" + std::to_string(++n));
    fs::create_directories(chosen);
    fs::permissions(chosen, fs::perms(c.mode));
    syncthing::prepare_folder_root(chosen.string());
    const auto what = fmt::format("{:04o}", c.mode);
    EXPECT_EQ(mode(chosen), c.open ? 0700u : c.mode) << what;
    EXPECT_EQ(log.lines_with("folder " + chosen.string() +
                             ": other accounts on this computer could open it; closed")
                  .size(),
              c.open ? 1u : 0u)
        << what;
  }
}

TEST_F(PrivateFiles, TheProgramsOwnFoldersAreClosedEvenWhereAnEarlierVersionLeftThemOpen) {
  const auto data = home / ".local/share/com.durnavel.sync";
  write(data / "syncthing/cert.pem", "certificate");
  fs::permissions(home / ".local/share", fs::perms(0755));
  fs::permissions(data, fs::perms(0755));
  ASSERT_TRUE(test::nobody_can_read(data / "syncthing/cert.pem"));
  keep_folder_private(data);
  EXPECT_EQ(mode(data), 0700u);
  EXPECT_FALSE(test::nobody_can_read(data / "syncthing/cert.pem"));
  keep_folder_private(home / ".local/state/com.durnavel.sync");
  EXPECT_FALSE(fs::exists(home / ".local/state/com.durnavel.sync")) << "nothing is created";
}

TEST_F(PrivateFiles, TheWebViewsDataLeavesTheInstallationRoot) {
  const auto install_root = home / ".local/share/durnavel-sync";
  const auto old_cache = home / ".cache/durnavel-sync";
  write(install_root / "localstorage/page.localstorage", "set-up record");
  write(install_root / "hsts-storage.sqlite", "x");
  write(install_root / "versions/0.11.1/durnavel-sync", "program");
  write(old_cache / "WebKitCache/salt", "x");
  const auto folders = shell::web_data_folders(home / ".local/state", home / ".cache", "com.durnavel.sync");
  EXPECT_EQ(folders.data, home / ".local/state/com.durnavel.sync/webview");
  EXPECT_EQ(folders.cache, home / ".cache/com.durnavel.sync/webview");

  shell::settle_web_data(folders, install_root, old_cache);
  EXPECT_EQ(test::read_file(folders.data / "localstorage/page.localstorage"), "set-up record");
  EXPECT_FALSE(test::nobody_can_read(folders.data / "localstorage/page.localstorage"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(install_root)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"versions"}) << "only the installation stays";
  EXPECT_FALSE(fs::exists(old_cache));
  for (const auto& folder :
       {folders.data, folders.data.parent_path(), folders.cache, folders.cache.parent_path()})
    EXPECT_EQ(mode(folder), 0700u) << folder;

  // A later start finds the data where it is and moves nothing over it.
  write(install_root / "localstorage/page.localstorage", "stale");
  shell::settle_web_data(folders, install_root, old_cache);
  EXPECT_EQ(test::read_file(folders.data / "localstorage/page.localstorage"), "set-up record");
}

}  // namespace
}  // namespace durnavel
