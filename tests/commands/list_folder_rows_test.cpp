// The compact listing as the page reads it over its scheme: with a complete index the first screen of rows
// goes ahead and the rest follows; with an incomplete one nothing goes ahead and the whole text comes at
// once, still with a head of one screen of rows that the page shows first.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "commands/browse_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/engine_stand_in.hpp"
#include "support/files.hpp"
#include "support/program_runtime.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The engine's side of the commands, answered by the stand-in.
class StandInHost : public BrowseHost {
 public:
  StandInHost(test::EngineStandIn& engine, fs::path root) : engine_(engine), root_(std::move(root)) {}
  bool engine_registered() override { return true; }
  Task<std::optional<syncthing::FolderRef>> wait_primary_folder() override {
    co_return syncthing::FolderRef{"companies", root_.string(), "PEER"};
  }
  Task<json> get_if_running(const std::string& path) override { return engine_.get()(path); }
  Task<std::string> get_text_if_running(const std::string& path) override {
    {
      // What a listing started beside this read would be given.
      std::lock_guard lock(mutex);
      readers_beside.push_back(index_readers().claim(kept_connections()).readers());
    }
    return engine_.get_text()(path);
  }
  std::size_t kept_connections() override { return 3; }
  Overview overview() override { return {"idle", root_.string()}; }

  std::mutex mutex;
  std::vector<std::size_t> readers_beside;

 private:
  test::EngineStandIn& engine_;
  fs::path root_;
};

struct Read {
  std::vector<std::string> ahead;
  std::string rest;
};

class ListFolderRows : public ::testing::Test {
 protected:
  ListFolderRows() : runtime(2, 1), app(shell, runtime, config) {
    app.state().manage<BrowseHost>(host);
    register_browse_commands(table);
    // 70 files, more than a screen of rows.
    for (int i = 0; i < 70; ++i) test::write_file(root / "Big" / ("doc " + std::to_string(100 + i) + ".pdf"));
  }

  // Reads list_folder_rows as the page's scheme does: parts ahead first, then the rest.
  Read read(const std::string& path) {
    auto heard = std::make_shared<Read>();
    auto done = std::make_shared<std::promise<void>>();
    shell::CommandCall call(
        "list_folder_rows", json{{"path", path}},
        [](bool, const json& failure) { ADD_FAILURE() << "failed: " << failure; },
        [heard, done](std::string rest) {
          heard->rest = std::move(rest);
          done->set_value();
        });
    call.take_parts_ahead([heard](std::string part) { heard->ahead.push_back(std::move(part)); });
    EXPECT_TRUE(dispatch(app, table, call));
    EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return *heard;
  }

  // The names of a part's rows (five values each, the name first).
  static std::vector<std::string> names_of(const json& part) {
    std::vector<std::string> names;
    const auto& rows = part.at("rows");
    for (std::size_t i = 0; i + 4 < rows.size(); i += 5) names.push_back(rows[i]);
    return names;
  }

  static std::vector<std::string> expected_names(int from, int to) {
    std::vector<std::string> names;
    for (int i = from; i < to; ++i) names.push_back("doc " + std::to_string(100 + i) + ".pdf");
    return names;
  }

  test::TempDir dir;
  fs::path root = dir.path() / "Sync";
  test::EngineStandIn engine;
  shell::FakeShell shell;
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app;
  CommandTable table;
  std::shared_ptr<StandInHost> host = std::make_shared<StandInHost>(engine, root);
};

TEST_F(ListFolderRows, ACompleteIndexSendsTheFirstScreenAhead) {
  engine.reply("/rest/db/need?folder=companies&page=1&perpage=2000", json::object());
  const Read heard = read("/Big");
  ASSERT_EQ(heard.ahead.size(), 1u);
  const json whole = json::parse(heard.ahead[0] + heard.rest);
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[0].at("dir"), "/Big");
  EXPECT_EQ(names_of(whole[0]), expected_names(0, 64));
  EXPECT_EQ(names_of(whole[1]), expected_names(64, 70));
}

// A listing holds its index readers until its reads are done: a listing started beside it (the page lists
// the clients and the client's folder at once) reads on the kept connections left, not on new ones.
TEST_F(ListFolderRows, AListingHoldsItsIndexReadersWhileItReads) {
  engine.reply("/rest/db/need?folder=companies&page=1&perpage=2000", json::object());
  read("/Big");
  std::lock_guard lock(host->mutex);
  ASSERT_FALSE(host->readers_beside.empty());
  for (const auto readers : host->readers_beside) EXPECT_EQ(readers, 1u) << "3 kept, all 3 held";
  EXPECT_EQ(host->index_readers().claim(3).readers(), 3u) << "given back at its end";
}

TEST_F(ListFolderRows, AnIncompleteIndexSendsItAllAtOnceWithAScreenOfRowsAtTheHead) {
  // The need list cannot be read, nor the files one by one: their states stay unknown.
  const Read heard = read("/Big");
  EXPECT_TRUE(heard.ahead.empty());
  const auto line_break = heard.rest.find('\n');
  ASSERT_NE(line_break, std::string::npos) << "the head ends at the text's first line break";
  const json whole = json::parse(heard.rest);
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[0].at("dir"), "/Big");
  EXPECT_EQ(names_of(whole[0]), expected_names(0, 64));
  EXPECT_EQ(names_of(whole[1]), expected_names(64, 70));
  EXPECT_EQ(json::parse(heard.rest.substr(1, line_break - 2)), whole[0])
      << "the head alone is its first line";
  EXPECT_EQ(whole[0].at("states"), json::array({{{"kind", "unknown"}}}));
}

}  // namespace
}  // namespace durnavel::commands
