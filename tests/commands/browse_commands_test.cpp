// The file commands through the dispatcher: work that grows with the number of paths leaves the UI thread.
#include "commands/browse_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/files.hpp"
#include "support/program_runtime.hpp"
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

// The same folder with an engine that knows every file and has nothing to do.
class IdleEngineHost : public FolderOnlyHost {
 public:
  using FolderOnlyHost::FolderOnlyHost;
  bool engine_registered() override { return true; }
  Task<std::optional<syncthing::FolderRef>> wait_primary_folder() override {
    co_return syncthing::FolderRef{"companies", overview().folder_path.value(), std::nullopt};
  }
  Task<std::string> get_text_if_running(const std::string& path) override {
    if (path.starts_with("/rest/db/need")) co_return need;
    co_return R"({"errors":[]})";
  }
  std::string need = R"({"progress":[],"queued":[],"rest":[]})";
};

// The file commands in an application of their own over a companies folder in a temporary directory.
struct Commands {
  test::TempDir dir;
  fs::path folder = dir.path() / "Sync";
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  CommandTable table;

  template <typename Host>
  std::shared_ptr<Host> start() {
    auto host = std::make_shared<Host>(folder.string());
    app.state().manage(std::shared_ptr<BrowseHost>(host));
    register_browse_commands(table);
    return host;
  }
  // Calls `name` and waits for its answer (a failure as "failed: " and its text).
  Json call(const char* name, Json args) {
    auto answer = std::make_shared<std::promise<Json>>();
    EXPECT_TRUE(dispatch(app, table, shell::CommandCall(name, std::move(args), [answer](bool ok, const Json& value) {
                           answer->set_value(ok ? value : Json("failed: " + value.dump()));
                         })));
    auto future = answer->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
    return future.get();
  }
  ~Commands() { runtime.stop(); }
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
  Commands f;
  App& app = f.app;
  CommandTable& table = f.table;
  const auto paths = make_files(f.folder, "Client A", 50'000);
  fs::create_directories(f.folder / "Client B");
  f.start<FolderOnlyHost>();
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
  f.runtime.stop();
  EXPECT_EQ(plan_answers.load(), 1);
}

// A listing large enough that its answer is written on the blocking pool answers whole, in both forms.
TEST(BrowseCommands, ALargeListingAnswersWhole) {
  Commands f;
  App& app = f.app;
  CommandTable& table = f.table;
  const auto paths = make_files(f.folder, "Client A", 3000);
  f.start<IdleEngineHost>();
  const auto call = [&](const char* name) {
    auto answer = std::make_shared<std::promise<Json>>();
    EXPECT_TRUE(
        dispatch(app, table,
                 shell::CommandCall(name, Json{{"path", "/Client A"}}, [answer](bool ok, const Json& value) {
                   answer->set_value(ok ? value : Json("failed: " + value.dump()));
                 })));
    auto future = answer->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
    return future.get();
  };
  const Json listed = call("list_folder");
  ASSERT_TRUE(listed.is_array()) << listed.dump().substr(0, 200);
  EXPECT_EQ(listed.size(), paths.size());
  EXPECT_EQ(listed.front()["path"], "/Client A/factura-0.pdf");
  const Json rows = call("list_folder_rows");
  ASSERT_TRUE(rows.is_array() && rows.size() == 2) << rows.dump().substr(0, 200);
  EXPECT_EQ(rows[0]["rows"].size() + rows[1]["rows"].size(), 5 * paths.size());  // five values a row
}

// The page hands back the token of the listing it holds: the same listing answers "same" alone, and any
// change on disk or at the engine answers the whole listing with a new token.
TEST(BrowseCommands, AListingTheSameAsTheHeldOneAnswersSame) {
  Commands f;
  make_files(f.folder, "Client A", 3);
  auto host = f.start<IdleEngineHost>();
  const auto rows = [&](std::optional<std::string> unless) {
    Json args{{"path", "/Client A"}};
    if (unless) args["unless"] = *unless;
    return f.call("list_folder_rows", std::move(args));
  };
  const auto token_of = [](const Json& listing) -> std::string {
    EXPECT_TRUE(listing.is_array() && listing.size() == 2) << listing.dump();
    return listing.is_array() && listing.size() == 2 ? listing[1].value("token", "") : "";
  };
  const Json same = {{"same", true}};

  const std::string first = token_of(rows(std::nullopt));
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(rows(first), same);
  EXPECT_EQ(token_of(rows("0000000000000000")), first);

  // Each change in turn: what the listing shows differs, and so does its token; held again, it is the same.
  const std::function<void()> changes[] = {
      [&] { test::write_file(f.folder / "Client A" / "factura-1.pdf", "bytes"); },
      [&] { test::write_file(f.folder / "Client A" / "factura-9.pdf", ""); },
      [&] { fs::remove(f.folder / "Client A" / "factura-0.pdf"); },
      [&] {
        host->need = R"({"progress":[],"queued":[{"name":"Client A/nou.pdf","type":"FILE_INFO_TYPE_FILE"}],)"
                     R"("rest":[]})";
      },
  };
  std::string held = first;
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    const Json listing = rows(held);
    ASSERT_NE(listing, same) << "change " << i;
    const std::string token = token_of(listing);
    EXPECT_NE(token, held) << "change " << i;
    EXPECT_EQ(rows(token), same) << "change " << i;
    held = token;
  }
}

}  // namespace
}  // namespace durnavel::commands
