// The native half of list_folder, in this process (no message hop to the page, no parse there: that is
// list_folder_bench.mjs, which measures the listing as the page receives it): the listing and its answer
// text against a plain readdir + stat of the same directory, in interleaved rounds on a real engine: a client
// folder of 10,000 files and 20 subdirectories, listed with a complete sync index, and with the peer still
// needing every file (the incomplete index, where files are looked up one by one), and the root with its
// client directories. It shows how much of the end-to-end figure the native side takes.
// Run: cmake --build build --target list_folder_native_bench && build/bench/list_folder_native_bench
#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "browse/folder_listing.hpp"
#include "browse/sync_index.hpp"
#include "shell/command_call.hpp"
#include "syncthing/engine_read.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace durnavel;
using nlohmann::json;
using namespace durnavel::bench;
using namespace std::chrono_literals;

constexpr int kFiles = 10000;
constexpr int kSubdirectories = 20;
constexpr int kRounds = 15;

std::size_t plain_read(const fs::path& directory) {
  DIR* dir = ::opendir(directory.c_str());
  std::size_t total = 0;
  while (const dirent* item = ::readdir(dir)) {
    struct stat info {};
    if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) total += info.st_size;
  }
  ::closedir(dir);
  return total;
}

struct Listed {
  std::size_t entries = 0;
  std::size_t unknown = 0;
  std::size_t bytes = 0;
};

// The listing and the answer text that goes to the page, its index read as wide as the command reads it.
Listed list(Runtime& runtime, syncthing::SyncthingManager& manager, const syncthing::EngineGet& get,
            const syncthing::EngineGetText& get_text, const syncthing::FolderRef& folder, const char* path) {
  const std::size_t readers = browse::sync_index_readers(manager.kept_connections());
  const auto entries = run(runtime, browse::list_folder(get, get_text, folder, path, {}, readers, &runtime));
  const std::string answer = shell::answer_text(true, browse::entries_json(entries));
  Listed listed{entries.size(), 0, answer.size()};
  for (const auto& entry : entries)
    listed.unknown += entry.local.kind == browse::FileSyncState::Kind::Unknown;
  return listed;
}

// Mixed names: most plain ASCII, some with accents, as in a real client folder.
std::string file_name(int i) {
  return (i % 10 == 0 ? "Factura àrea " : "Factura ") + std::to_string(i) + ".pdf";
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The engine's own answers to the reads of an incomplete listing, fetched by libcurl with the same number
// of connections at once and nothing parsed: the sync index's three reads side by side, then the file
// lookups. What no client of the engine can go below.
class EngineFloor {
 public:
  EngineFloor(std::string base, const std::string& key) : base_(std::move(base)) {
    headers_ = curl_slist_append(nullptr, ("X-API-Key: " + key).c_str());
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(browse::kLookupsInFlight));
  }
  ~EngineFloor() {
    for (CURL* easy : idle_) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }

  // Fetches every path; at most the multi handle's connection limit at once, connections kept.
  void fetch_all(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
      CURL* easy = take();
      curl_easy_setopt(easy, CURLOPT_URL, (base_ + path).c_str());
      curl_multi_add_handle(multi_, easy);
    }
    int running = 0;
    do {
      curl_multi_perform(multi_, &running);
      if (running) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        curl_multi_remove_handle(multi_, message->easy_handle);
        idle_.push_back(message->easy_handle);
      }
    } while (running);
  }

 private:
  CURL* take() {
    if (!idle_.empty()) {
      CURL* easy = idle_.back();
      idle_.pop_back();
      return easy;
    }
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    return easy;
  }

  std::string base_;
  curl_slist* headers_ = nullptr;
  CURLM* multi_ = nullptr;
  std::vector<CURL*> idle_;
};

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  const fs::path companies = scratch / "companies";
  const fs::path client = companies / "Client";
  fs::create_directories(client);
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(client / file_name(i)) << i;
  }
  for (int i = 0; i < kSubdirectories; ++i) {
    fs::create_directories(client / ("Exercici " + std::to_string(2000 + i)));
    std::ofstream(client / ("Exercici " + std::to_string(2000 + i)) / "resum.pdf") << i;
    fs::create_directories(companies / ("Client " + std::to_string(i)));
  }

  Runtime runtime;  // as the program runs it: one thread, and the blocking pool
  auto manager = std::make_shared<syncthing::SyncthingManager>(
      scratch / "syncthing", syncthing::SyncthingManager::Options{
                                 .locate_engine = [] { return kEngine; },
                                 .start_event_loop = [](Runtime&, syncthing::SyncthingManager&) {}});
  run(runtime, manager->ensure_running(runtime));
  const std::string my_id =
      run(runtime, manager->request(syncthing::Method::Get, "/rest/system/status")).at("myID");
  run(runtime, manager->request(syncthing::Method::Post, "/rest/config/devices",
                                json{{"deviceID", kPeer}, {"addresses", {"tcp://127.0.0.1:9"}}}));
  run(runtime, manager->request(syncthing::Method::Post, "/rest/config/folders",
                                json{{"id", "companies"},
                                     {"path", companies.string()},
                                     {"devices", {{{"deviceID", my_id}}, {{"deviceID", kPeer}}}}}));
  // The engine's index must hold every file before its answers mean anything.
  for (;;) {
    std::this_thread::sleep_for(200ms);
    try {
      const json status = run(runtime, manager->get_if_running("/rest/db/status?folder=companies"));
      if (status.value("state", "") == "idle" && status.value("localFiles", 0) >= kFiles + kSubdirectories)
        break;
    } catch (const std::exception&) {
    }
  }

  const syncthing::EngineGet get = [manager](const std::string& path) {
    return manager->get_if_running(path);
  };
  const syncthing::EngineGetText get_text = [manager](const std::string& path) {
    return manager->get_text_if_running(path);
  };
  const syncthing::FolderRef complete{"companies", companies.string(), std::nullopt};
  const syncthing::FolderRef incomplete{"companies", companies.string(), kPeer};

  const std::string folder_query = "folder=companies";
  const std::string per_page = "&page=1&perpage=" + std::to_string(browse::kSyncIndexPageSize);
  const std::vector<std::string> index_paths{
      "/rest/db/need?" + folder_query + per_page,
      "/rest/db/remoteneed?" + folder_query + "&device=" + kPeer + per_page,
      "/rest/folder/errors?" + folder_query};
  std::vector<std::string> lookup_paths;
  for (std::size_t i = 0; i < browse::kMaxFileLookups; ++i) {
    lookup_paths.push_back("/rest/db/file?" + folder_query +
                           "&file=" + syncthing::encode_path("Client/" + file_name(static_cast<int>(i))));
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  EngineFloor floor(manager->base_url(), manager->current_api_key());

  // Warm-up on every side; the counts show which path each case took.
  floor.fetch_all(index_paths);
  floor.fetch_all(lookup_paths);
  std::size_t sink = plain_read(client);
  const Listed shape_complete = list(runtime, *manager, get, get_text, complete, "/Client");
  const Listed shape_incomplete = list(runtime, *manager, get, get_text, incomplete, "/Client");
  const Listed shape_root = list(runtime, *manager, get, get_text, incomplete, "/");
  std::vector<double> plain, listed_complete, listed_incomplete, listed_root, plain_root, index_reads,
      engine_index, engine_lookups;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Steady::now();
    sink += plain_read(client);
    plain.push_back(millis(Steady::now() - start));
    start = Steady::now();
    sink += list(runtime, *manager, get, get_text, complete, "/Client").bytes;
    listed_complete.push_back(millis(Steady::now() - start));
    start = Steady::now();
    sink += list(runtime, *manager, get, get_text, incomplete, "/Client").bytes;
    listed_incomplete.push_back(millis(Steady::now() - start));
    start = Steady::now();
    sink += plain_read(companies);
    plain_root.push_back(millis(Steady::now() - start));
    start = Steady::now();
    sink += list(runtime, *manager, get, get_text, incomplete, "/").bytes;
    listed_root.push_back(millis(Steady::now() - start));
    start = Steady::now();
    sink += run(runtime, browse::build_sync_index(get_text, "companies", kPeer)).upload.size();
    index_reads.push_back(millis(Steady::now() - start));
    start = Steady::now();
    floor.fetch_all(index_paths);
    engine_index.push_back(millis(Steady::now() - start));
    start = Steady::now();
    floor.fetch_all(lookup_paths);
    engine_lookups.push_back(millis(Steady::now() - start));
  }

  const double base = median(plain);
  std::printf("/Client, %zu entries, answer %zu bytes (median of %d rounds, real engine):\n",
              shape_complete.entries, shape_complete.bytes, kRounds);
  std::printf("  readdir + stat:                   %8.2f ms\n", base);
  std::printf("  list_folder, complete index:      %8.2f ms  ratio %.2fx (goal: at most 3x)\n",
              median(listed_complete), median(listed_complete) / base);
  std::printf(
      "  list_folder, incomplete index:    %8.2f ms  ratio %.2fx (goal: at most 5x; %zu files left "
      "unknown)\n",
      median(listed_incomplete), median(listed_incomplete) / base, shape_incomplete.unknown);
  std::printf(
      "  of which the engine's need lists and errors (the sync index alone): %.2f ms = %.2fx the engine's "
      "answers to those reads alone\n",
      median(index_reads), median(index_reads) / median(engine_index));
  const double engine_alone = median(engine_index) + median(engine_lookups);
  std::printf(
      "  the engine's answers alone (libcurl, %zu connections, nothing parsed): index reads %.2f ms, "
      "%zu lookups %.2f ms, together %.2f ms = %.2fx readdir + stat; list_folder incomplete / engine "
      "alone %.2fx\n",
      browse::kLookupsInFlight, median(engine_index), browse::kMaxFileLookups, median(engine_lookups),
      engine_alone, engine_alone / base, median(listed_incomplete) / engine_alone);
  std::printf("/ with %zu client directories, incomplete index: %.2f ms against readdir + stat %.2f ms%s\n",
              shape_root.entries, median(listed_root), median(plain_root), sink == 0 ? " " : "");
  manager->stop_sidecar();
  fs::remove_all(scratch);
  return 0;
}
