// The runtime's one thread while a folder of 100,000 files is listed through the command (list_folder_rows,
// as the page calls it) and the engine is still indexing (its need list a full page: the index is
// incomplete, files are looked up one by one): how long the thread is held at a stretch, which is how long
// every other command waits. Measured by a 1 ms ticker on the runtime, against the same ticker with nothing
// else running (the floor), in interleaved rounds. The engine's answers come from memory, so the figure
// is the program's own.
// Run: cmake --build build --target large_listing_bench && build/bench/large_listing_bench
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/browse_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"

namespace {

namespace fs = std::filesystem;
using namespace durnavel;
using namespace durnavel::bench;

constexpr int kFiles = 100'000;
constexpr int kRounds = 3;

// An engine that is indexing: a full page of items still to come, elsewhere in the folder.
std::string full_need_page() {
  std::string text = R"({"progress":[],"queued":[],"rest":[)";
  for (int i = 0; i < 2000; ++i) {
    if (i) text += ',';
    text += R"({"name":"Other/new )" + std::to_string(i) + R"(.pdf","type":"FILE_INFO_TYPE_FILE"})";
  }
  return text + R"(],"page":1,"perpage":2000})";
}

class IndexingEngineHost : public commands::BrowseHost {
 public:
  explicit IndexingEngineHost(std::string folder) : folder_(std::move(folder)) {}
  bool engine_registered() override { return true; }
  Task<std::optional<syncthing::FolderRef>> wait_primary_folder() override {
    co_return syncthing::FolderRef{"companies", folder_, std::nullopt};
  }
  Task<nlohmann::json> get_if_running(const std::string&) override {
    co_return nlohmann::json{{"local", {{"version", {"A:1"}}}}, {"global", {{"version", {"A:1"}}}}};
  }
  Task<std::string> get_text_if_running(const std::string& path) override {
    if (path.starts_with("/rest/db/need")) co_return need_;
    co_return R"({"errors":[],"page":1,"perpage":2000})";
  }
  std::size_t kept_connections() override { return 3; }
  Overview overview() override { return {"syncing", folder_}; }

 private:
  std::string folder_;
  std::string need_ = full_need_page();
};

// Sleeps 1 ms at a time on the runtime until `done`, and gives the longest it overslept.
Task<void> tick(const std::atomic<bool>& done, std::promise<double>& longest) {
  double worst = 0;
  while (!done) {
    const auto before = Steady::now();
    co_await sleep_for(std::chrono::milliseconds(1));
    worst = std::max(worst, millis(Steady::now() - before) - 1.0);
  }
  longest.set_value(worst);
}

// The longest the runtime's thread was held at a stretch while `work` ran.
template <typename Work>
double longest_stall(Runtime& runtime, Work work) {
  std::atomic<bool> done = false;
  std::promise<double> longest;
  runtime.spawn(tick(done, longest));
  work();
  done = true;
  return longest.get_future().get();
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  const fs::path client = scratch / "Client";
  fs::create_directories(client);
  for (int i = 0; i < kFiles; ++i) std::ofstream(client / ("Factura " + std::to_string(i) + ".pdf"));

  shell::FakeShell shell;
  Runtime runtime;
  config::AppConfig config;
  App app{shell, runtime, config};
  app.state().manage(std::shared_ptr<commands::BrowseHost>(std::make_shared<IndexingEngineHost>(scratch)));
  CommandTable table;
  commands::register_browse_commands(table);

  std::vector<double> floor, listing, stall;
  for (int round = 0; round < kRounds; ++round) {
    double took = 0;
    stall.push_back(longest_stall(runtime, [&] {
      std::promise<bool> answered;
      const auto start = Steady::now();
      // The answer's text is taken as it is, as the window passes it on to the page.
      dispatch(app, table,
               shell::CommandCall(
                   "list_folder_rows", nlohmann::ordered_json{{"path", "/Client"}},
                   [&](bool ok, const nlohmann::ordered_json&) { answered.set_value(ok); },
                   [&](std::string text) { answered.set_value(text.size() > kFiles * 20); }));
      if (!answered.get_future().get()) std::abort();
      took = millis(Steady::now() - start);
    }));
    listing.push_back(took);
    floor.push_back(longest_stall(
        runtime, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(took))); }));
  }
  std::printf("list_folder_rows of %d files, the index incomplete, median of %d rounds:\n", kFiles, kRounds);
  std::printf("  the listing took:                        %8.1f ms\n", median(listing));
  std::printf("  runtime held at a stretch, while listing: %8.1f ms\n", median(stall));
  std::printf("  runtime held at a stretch, nothing else:  %8.1f ms\n", median(floor));
  runtime.stop();
  fs::remove_all(scratch);
  return 0;
}
