// The native side of a client folder's first screen: from the command (list_folder_rows, as the page calls it)
// to the first screen of rows sent ahead, for folders of 1,000, 10,000 and 100,000 files, against the floor
// of any listing in the listing's order: reading the directory's names alone (no order can be known before
// every name is read). The engine answers at once with an index in sync, so the figures are the program's
// own. Sizes and floor interleaved, in rounds.
// Run: cmake --build build-release --target first_screen_bench && build-release/bench/first_screen_bench
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/heap_tuning.hpp"
#include "bench_support.hpp"
#include "commands/browse_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/fake/fake_shell.hpp"

namespace {

namespace fs = std::filesystem;
using namespace durnavel;
using namespace durnavel::bench;

constexpr int kSizes[] = {1'000, 10'000, 100'000};
constexpr int kRounds = 9;

std::string client_name(int files) { return "F" + std::to_string(files); }

// Mixed names, most plain, some accented, as in a real client folder.
std::string file_name(int i) {
  char number[16];
  std::snprintf(number, sizeof number, "%06d", i);
  return (i % 10 == 0 ? "Factura àrea " : "Document ") + std::string(number) + ".pdf";
}

class InSyncEngineHost : public commands::BrowseHost {
 public:
  explicit InSyncEngineHost(std::string folder) : folder_(std::move(folder)) {}
  bool engine_registered() override { return true; }
  Task<std::optional<syncthing::FolderRef>> wait_primary_folder() override {
    co_return syncthing::FolderRef{"companies", folder_, std::nullopt};
  }
  Task<nlohmann::json> get_if_running(const std::string&) override { co_return nlohmann::json::object(); }
  Task<std::string> get_text_if_running(const std::string& path) override {
    if (path.starts_with("/rest/db/need")) co_return R"({"progress":[],"queued":[],"rest":[],"page":1,"perpage":2000})";
    co_return R"({"errors":[],"page":1,"perpage":2000})";
  }
  std::size_t kept_connections() override { return 0; }
  Overview overview() override { return {"idle", folder_}; }

 private:
  std::string folder_;
};

std::size_t read_names(const fs::path& directory) {
  DIR* dir = ::opendir(directory.c_str());
  std::size_t names = 0;
  while (const dirent* item = ::readdir(dir)) names += item->d_name[0] != '.';
  ::closedir(dir);
  return names;
}

}  // namespace

int main() {
  tune_heap();  // as the program does
  std::string pattern = (fs::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  for (const int files : kSizes) {
    const fs::path client = scratch / client_name(files);
    fs::create_directories(client);
    for (int i = 0; i < files; ++i) std::ofstream(client / file_name(i));
  }

  shell::FakeShell shell;
  Runtime runtime;
  config::AppConfig config;
  App app{shell, runtime, config};
  app.state().manage(std::shared_ptr<commands::BrowseHost>(std::make_shared<InSyncEngineHost>(scratch)));
  CommandTable table;
  commands::register_browse_commands(table);

  std::map<int, std::vector<double>> first, whole, floor;
  for (int round = 0; round < kRounds; ++round) {
    for (const int files : kSizes) {
      // As the page's bench goes through another view first: what the last listing left is let go meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::promise<double> first_screen;
      std::promise<bool> answered;
      const auto start = Steady::now();
      shell::CommandCall call(
          "list_folder_rows", nlohmann::ordered_json{{"path", "/" + client_name(files)}},
          [&](bool ok, const nlohmann::ordered_json&) { answered.set_value(ok); },
          [&](std::string) { answered.set_value(true); });
      bool ahead_sent = false;
      call.take_parts_ahead([&](std::string) {
        ahead_sent = true;
        first_screen.set_value(millis(Steady::now() - start));
      });
      dispatch(app, table, call);
      const bool ok = answered.get_future().get();
      whole[files].push_back(millis(Steady::now() - start));
      if (!ok) std::abort();
      if (!ahead_sent) std::abort();  // a screen must go ahead of the rest
      first[files].push_back(first_screen.get_future().get());
      const auto before = Steady::now();
      if (read_names(scratch / client_name(files)) != static_cast<std::size_t>(files)) std::abort();
      floor[files].push_back(millis(Steady::now() - before));
    }
  }
  std::printf("list_folder_rows with the index in sync, median of %d rounds (ms):\n", kRounds);
  std::printf("files     first screen (fastest)   whole answer   names read (floor)   first screen / floor\n");
  for (const int files : kSizes) {
    const double fastest = *std::min_element(first[files].begin(), first[files].end());
    std::printf("%-8d %12.1f (%7.1f) %14.1f %20.1f %21.2fx\n", files, median(first[files]), fastest,
                median(whole[files]), median(floor[files]), median(first[files]) / median(floor[files]));
  }
  std::printf("first screen of %d files / of %d files: %.2fx\n", kSizes[2], kSizes[0],
              median(first[kSizes[2]]) / median(first[kSizes[0]]));
  runtime.stop();
  fs::remove_all(scratch);
  return 0;
}
