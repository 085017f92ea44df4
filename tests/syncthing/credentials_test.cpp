#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "base/failure.hpp"
#include "support/failure_text.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/free_port.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string get(const fs::path& path) { return read_file(path).value_or("<missing>"); }

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(Credentials, FreshHomeGetsAPrivateFolderAndANewKeyButNoPort) {
  test::TempDir dir;
  const auto home = dir.path() / "data" / "syncthing";
  SyncthingManager manager(home);
  manager.load_credentials();
  const std::string key = get(home / ".apikey");
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{40}"))) << key;
  EXPECT_EQ(manager.current_api_key(), key);
  EXPECT_EQ(mode_of(home / ".apikey"), 0600u);
  EXPECT_EQ(mode_of(home), 0700u);
  EXPECT_EQ(manager.gui_port(), 0);
  EXPECT_FALSE(fs::exists(home / ".gui-port"));
}

TEST(Credentials, GeneratedKeysDiffer) { EXPECT_NE(generate_api_key(), generate_api_key()); }

TEST(Credentials, KeyFileIsCleanedButOtherwiseTakenAsItIs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "abc123\r\n",
       "abc123"},
      {"  short!key\t", "short!key"},
      {"\xE2\x80\x83key\xC2\xA0", "key"},  // EM SPACE and NO-BREAK SPACE are white space too
  };
  for (const auto& [content, key] : cases) {
    test::TempDir dir;
    put(dir.path() / ".apikey", content);
    SyncthingManager manager(dir.path());
    manager.load_credentials();
    EXPECT_EQ(manager.current_api_key(), key);
    EXPECT_EQ(get(dir.path() / ".apikey"), content) << "a good key file is not rewritten";
  }
}

TEST(Credentials, BlankUndecodableOrUnsendableKeyFileIsReplacedByANewKey) {
  // What could not go into the X-API-Key header unchanged is no key either: line breaks (a header of the
  // file's choosing), control characters, spaces, non-ASCII letters, an over-long text.
  for (const std::string& content :
       {std::string(" \r\n\t"), std::string("\xEF\xBB\xBF"), std::string("\xFF\xFEkey"),
        std::string("key\r\nX-Other: 1"), std::string("key\nmore"), std::string("ke\x01y"),
        std::string("a key"), std::string("cl\xC3\xA9"), std::string(kMaxApiKeyLength + 1, 'a')}) {
    test::TempDir dir;
    put(dir.path() / ".apikey", content);
    SyncthingManager manager(dir.path());
    manager.load_credentials();
    EXPECT_EQ(manager.current_api_key().size(), 40u);
    EXPECT_EQ(get(dir.path() / ".apikey"), manager.current_api_key());
  }
}

TEST(Credentials, KeyIsLoadedOncePerProcess) {
  test::TempDir dir;
  SyncthingManager manager(dir.path());
  manager.load_credentials();
  const auto key = manager.current_api_key();
  fs::remove(dir.path() / ".apikey");
  manager.load_credentials();
  EXPECT_EQ(manager.current_api_key(), key);
  EXPECT_FALSE(fs::exists(dir.path() / ".apikey"));
}

TEST(Credentials, PortFileIsParsedOrIgnored) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"8384\r\n", 8384},
      {"+8384", 8384},
      {"\xEF\xBB\xBF 08384 ", 8384},
      {"65535", 65535},
      {"-1", 0},
      {"65536", 0},
      {"83 84", 0},
      {"", 0},
      {"0", 0},
      {"++1", 0},
      {"8384a", 0},
      {"\xFF"
       "1",
       0},
  };
  for (const auto& [content, port] : cases) {
    test::TempDir dir;
    put(dir.path() / ".gui-port", content);
    SyncthingManager manager(dir.path());
    EXPECT_NO_THROW(manager.load_credentials());
    EXPECT_EQ(manager.gui_port(), port) << content;
  }
}

TEST(Credentials, StopForgetsThePortAndTheNextLoadBringsItBack) {
  test::TempDir dir;
  put(dir.path() / ".gui-port", "8384");
  SyncthingManager manager(dir.path());
  manager.load_credentials();
  EXPECT_EQ(manager.gui_url(), "http://127.0.0.1:8384");
  manager.stop_sidecar();
  manager.stop_sidecar();  // nothing was started: only the port is forgotten, again
  EXPECT_EQ(manager.gui_port(), 0);
  EXPECT_EQ(manager.base_url(), "http://127.0.0.1:0");
  EXPECT_EQ(test::failure_of([&] { manager.gui_url(); }), "Syncthing no s’està executant");
  EXPECT_EQ(get(dir.path() / ".gui-port"), "8384");
  manager.load_credentials();
  EXPECT_EQ(manager.gui_port(), 8384);
}

TEST(Credentials, FailuresNameWhatFailed) {
  test::TempDir dir;
  put(dir.path() / "file", "x");
  SyncthingManager under_a_file(dir.path() / "file" / "syncthing");
  EXPECT_TRUE(test::failure_of([&] { under_a_file.load_credentials(); }).starts_with("create home dir: "));

  const auto missing = dir.path() / "missing" / ".gui-port";
  EXPECT_EQ(test::failure_of([&] { write_file(missing, "1"); }),
            "write " + missing.string() + ": No such file or directory");

  // A key file that cannot be written (a folder holds its name): the key stays empty, the port is not
  // looked at, and the next call tries again.
  const auto home = dir.path() / "home";
  fs::create_directories(home / ".apikey");
  put(home / ".gui-port", "8384");
  SyncthingManager manager(home);
  EXPECT_EQ(test::failure_of([&] { manager.load_credentials(); }),
            "write " + (home / ".apikey").string() + ": Is a directory");
  EXPECT_EQ(manager.current_api_key(), "");
  EXPECT_EQ(manager.gui_port(), 0);
  fs::remove(home / ".apikey");
  manager.load_credentials();
  EXPECT_EQ(manager.current_api_key().size(), 40u);
  EXPECT_EQ(manager.gui_port(), 8384);
}

TEST(Credentials, WriteFileReplacesAndMakesThemPrivate) {
  test::TempDir dir;
  const auto path = dir.path() / "f";
  put(path, "longer content");
  ::chmod(path.c_str(), 0644);
  write_file(path, "12");
  EXPECT_EQ(get(path), "12");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(Credentials, PickedPortIsFreeOnLoopback) {
  const auto port = pick_free_port();
  EXPECT_NE(port, 0);
  EXPECT_NE(pick_free_port(), 0);
}

}  // namespace
}  // namespace durnavel::syncthing
