// folder_open_to_others through the dispatcher: which folders the set-up screen tells the user it will close.
#include "commands/folder_privacy_commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FolderPrivacyCommands, AFolderIsOpenWhenItsGroupOrOthersMayListOrEnterIt) {
  test::TempDir dir;
  shell::FakeShell shell{{dir.path() / "data", dir.path() / "logs"}};
  Runtime runtime{1, 1};
  config::AppConfig config;
  App app{shell, runtime, config};
  CommandTable table;
  register_folder_privacy_commands(table);
  auto open = [&](const std::string& path) {
    auto answer = std::make_shared<std::promise<Json>>();
    auto future = answer->get_future();
    const shell::CommandCall call(
        "folder_open_to_others", Json{{"path", path}},
        [answer](bool ok, const Json& value) { answer->set_value(ok ? value : Json("failed")); });
    EXPECT_TRUE(dispatch(app, table, call));
    return future.wait_for(10s) == std::future_status::ready ? future.get() : Json("no answer");
  };
  for (const unsigned mode : {0755u, 0750u, 0705u, 0744u, 0711u, 0701u, 0710u, 0700u}) {
    const auto folder = dir.path() / std::to_string(mode);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(mode));
    EXPECT_EQ(open(folder.string()), Json(mode != 0700u)) << std::oct << mode;
  }
  EXPECT_EQ(open((dir.path() / "not yet made").string()), Json(false)) << "the set-up makes it private";
  EXPECT_EQ(open("relative/folder"), Json(false));
  runtime.stop();
}

}  // namespace
}  // namespace durnavel::commands
