// The file commands through the dispatcher: work that grows with the number of paths leaves the UI thread.
#include "commands/browse_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::commands {
namespace {

namespace fs = std::filesystem;

// The companies folder at a fixed path; no engine.
class FolderOnlyHost : public BrowseHost {
 public:
  explicit FolderOnlyHost(std::string folder) : folder_(std::move(folder)) {}
  bool engine_registered() override { return false; }
  Task<std::optional<syncthing::FolderRef>> wait_primary_folder() override { co_return std::nullopt; }
  Task<nlohmann::json> get_if_running(const std::string&) override { throw Failure("no engine"); }
  Task<std::string> get_text_if_running(const std::string&) override { throw Failure("no engine"); }
  std::size_t kept_connections() override { return 0; }
  Overview overview() override { return {"idle", folder_}; }

 private:
  std::string folder_;
};

// Many files, each as the page names it.
std::vector<std::string> make_files(const fs::path& folder, const std::string& client, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string name = "factura-" + std::to_string(i) + ".pdf";
    test::write_file(folder / client / name, "");
    paths.push_back("/" + client + "/" + name);
  }
  return paths;
}

// A plan of 50,000 files runs while the UI thread answers the next command; the plan answers once, whole.
TEST(BrowseCommands, TheUiThreadAnswersWhileALargePlanRuns) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "Sync";
  const auto paths = make_files(folder, "Client A", 50'000);
  fs::create_directories(folder / "Client B");

  shell::FakeShell shell;
  Runtime runtime{1, 1};
  config::AppConfig config;
  App app{shell, runtime, config};
  app.state().manage(std::shared_ptr<BrowseHost>(std::make_shared<FolderOnlyHost>(folder.string())));
  CommandTable table;
  register_browse_commands(table);
  table.add_sync("ping", [](const Args&) { return Json("pong"); });

  std::atomic<int> plan_answers = 0;
  std::promise<Json> plan;
  ASSERT_TRUE(dispatch(app, table,
                       shell::CommandCall("plan_moves", Json{{"paths", paths}, {"into", "/Client B"}},
                                          [&](bool ok, const Json& value) {
                                            if (plan_answers++ == 0) plan.set_value(ok ? value : Json());
                                          })));
  // Back on the calling thread at once: the next command answers before the plan.
  std::optional<Json> ping;
  ASSERT_TRUE(dispatch(app, table, shell::CommandCall("ping", Json::object(), [&](bool, const Json& value) {
                         ping = value;
                       })));
  EXPECT_EQ(ping, Json("pong"));
  EXPECT_EQ(plan_answers.load(), 0);

  auto planned = plan.get_future();
  ASSERT_EQ(planned.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const Json moves = planned.get();
  ASSERT_EQ(moves.size(), paths.size());
  EXPECT_EQ(moves.back().dump(),
            R"({"from":"/Client A/factura-49999.pdf","to":"/Client B/factura-49999.pdf"})");
  runtime.stop();
  EXPECT_EQ(plan_answers.load(), 1);
}

}  // namespace
}  // namespace durnavel::commands
