// How long an overview refresh takes from the moment the event loop has its long-poll answer to the
// emitted `sync:overview`, against the same six REST reads made back to back by a plain libcurl client on
// the same engine in the same run; and the refresh with fifty folders configured against the refresh with
// one, in turns. The application keeps its connections to the engine, so the headline plain client keeps
// one too; a new connection per call is shown beside it. Also what one refresh wakes: the context switches
// of the runtime's threads, refreshes spaced as at rest.
// Run: cmake --build build --target overview_refresh_bench && build/bench/overview_refresh_bench
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/refresh_overview.hpp"
#include "shell/fake/fake_shell.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace {

using namespace durnavel;
using namespace durnavel::bench;

constexpr int kRounds = 200;
constexpr int kWakeRounds = 100;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The context switches of each thread of this process but the main one (which waits for each result),
// by thread id: what the runtime's threads were woken for.
std::map<int, long> switches_by_thread() {
  std::map<int, long> switches;
  const int self = ::getpid();
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const int tid = std::stoi(task.path().filename().string());
    if (tid == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos)
        switches[tid] += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return switches;
}

// An engine of its own with `folders` folders, the first one (the companies folder) shared with the peer.
struct Engine {
  std::shared_ptr<syncthing::SyncthingManager> manager;
  std::shared_ptr<monitor::MonitorState> monitor;
  monitor::EngineAccess access;
};

Engine start_engine(Runtime& runtime, const std::filesystem::path& home, int folders) {
  Engine engine;
  engine.manager = std::make_shared<syncthing::SyncthingManager>(
      home / "syncthing", syncthing::SyncthingManager::Options{
                              .locate_engine = [] { return kEngine; },
                              .start_event_loop = [](Runtime&, syncthing::SyncthingManager&) {}});
  run(runtime, engine.manager->ensure_running(runtime));
  engine.access = monitor::engine_access(engine.manager);
  engine.monitor = std::make_shared<monitor::MonitorState>(Steady::now());
  const std::string my_id =
      run(runtime, engine.manager->request(syncthing::Method::Get, "/rest/system/status")).at("myID");
  run(runtime,
      engine.manager->request(syncthing::Method::Post, "/rest/config/devices",
                              nlohmann::json{{"deviceID", kPeer}, {"addresses", {"tcp://127.0.0.1:9"}}}));
  for (int i = 0; i < folders; ++i) {
    const std::string id = i == 0 ? "companies" : "other-" + std::to_string(i);
    std::filesystem::create_directories(home / id);
    run(runtime,
        engine.manager->request(syncthing::Method::Post, "/rest/config/folders",
                                nlohmann::json{{"id", id},
                                               {"path", (home / id).string()},
                                               {"devices", {{{"deviceID", my_id}}, {{"deviceID", kPeer}}}}}));
  }
  return engine;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const std::filesystem::path scratch = ::mkdtemp(pattern.data());
  shell::FakeShell shell;
  Runtime runtime;
  Engine one = start_engine(runtime, scratch / "one", 1);
  Engine fifty = start_engine(runtime, scratch / "fifty", 50);
  auto manager = one.manager;

  // The refresh: from the call that follows a long-poll answer to the stored and emitted overview; with one
  // folder configured and with fifty, in turns.
  std::vector<double> refresh, refresh_fifty;
  for (int i = 0; i < kRounds + 10; ++i) {
    auto start = Steady::now();
    run(runtime, monitor::refresh_overview(*one.monitor, one.access, shell, monitor::Clock{},
                                           std::string("report.pdf")));
    if (i >= 10) refresh.push_back(millis(Steady::now() - start));  // the first ten warm up
    start = Steady::now();
    run(runtime, monitor::refresh_overview(*fifty.monitor, fifty.access, shell, monitor::Clock{},
                                           std::string("report.pdf")));
    if (i >= 10) refresh_fifty.push_back(millis(Steady::now() - start));
  }
  if (shell.emitted("sync:overview").size() != static_cast<std::size_t>(2 * (kRounds + 10)) ||
      one.monitor->overview_snapshot().folder_id != "companies" ||
      fifty.monitor->overview_snapshot().folder_id != "companies") {
    std::fprintf(stderr, "not every refresh emitted, or a refresh missed the folder\n");
    return 1;
  }

  // Wake-ups: refreshes one at a time with a pause between them, as at rest (a refresh every few seconds
  // at most), counting the switches of the runtime's threads.
  const auto before = switches_by_thread();
  for (int i = 0; i < kWakeRounds; ++i) {
    run(runtime, monitor::refresh_overview(*one.monitor, one.access, shell, monitor::Clock{},
                                           std::string("report.pdf")));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  long woken_switches = 0;
  int woken_threads = 0;
  const auto after = switches_by_thread();
  for (const auto& [tid, count] : after) {
    const auto earlier = before.find(tid);
    const long spent = count - (earlier == before.end() ? 0 : earlier->second);
    woken_switches += spent;
    if (spent > 0) ++woken_threads;
  }

  // The same six GETs through the engine client alone, to tell its share from the monitor's.
  const std::vector<std::string> paths = {"/rest/config/folders",
                                          "/rest/system/status",
                                          "/rest/db/status?folder=companies",
                                          "/rest/system/connections",
                                          "/rest/db/completion?folder=companies&device=" + kPeer,
                                          "/rest/folder/errors?folder=companies"};
  std::vector<double> client;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Steady::now();
    run(runtime, [&]() -> Task<void> {
      for (const auto& path : paths) co_await manager->get_if_running(path);
    }());
    client.push_back(millis(Steady::now() - start));
  }

  // The plain client: the same six GETs, one after the other, on one kept connection (as the refresh finds
  // its connections kept) and with a new connection per call.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string header = "X-API-Key: " + manager->current_api_key();
  curl_slist* headers = curl_slist_append(nullptr, header.c_str());
  const auto get = [&](CURL* curl, const std::string& path) {
    const std::string url = manager->base_url() + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_perform(curl);
  };
  CURL* kept = curl_easy_init();
  std::vector<double> plain, plain_new;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Steady::now();
    for (const auto& path : paths) get(kept, path);
    plain.push_back(millis(Steady::now() - start));
    start = Steady::now();
    for (const auto& path : paths) {
      CURL* curl = curl_easy_init();
      get(curl, path);
      curl_easy_cleanup(curl);
    }
    plain_new.push_back(millis(Steady::now() - start));
  }
  curl_easy_cleanup(kept);
  curl_slist_free_all(headers);
  curl_global_cleanup();

  const double ours = median(refresh), through_client = median(client), baseline = median(plain);
  std::printf(
      "overview refresh, answer to emitted event (median of %d): %.2f ms; the six GETs through the "
      "engine client: %.2f ms; with plain libcurl on a kept connection: %.2f ms; ratio refresh/plain %.2f "
      "(plain libcurl with a new connection per call: %.2f ms)\n",
      kRounds, ours, through_client, baseline, ours / baseline, median(plain_new));
  std::printf(
      "overview refresh with 50 folders configured: %.2f ms; ratio to one folder %.2f (goal: at most 1)\n",
      median(refresh_fifty), median(refresh_fifty) / ours);
  std::printf(
      "wake-ups of one refresh (mean of %d, a pause between): %.1f context switches of the runtime's "
      "threads, %d of the process's %zu other threads woken in all\n",
      kWakeRounds, static_cast<double>(woken_switches) / kWakeRounds, woken_threads, after.size());
  one.manager->stop_sidecar();
  fifty.manager->stop_sidecar();
  std::filesystem::remove_all(scratch);
  return 0;
}
