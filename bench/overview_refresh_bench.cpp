// How long an overview refresh takes from the moment the event loop has its long-poll answer to the
// emitted `sync:overview`, against the same six REST reads made back to back by a plain libcurl client
// (a new connection per call, as the engine client makes) on the same engine in the same run.
// Run: cmake --build build --target overview_refresh_bench && build/bench/overview_refresh_bench
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dispatch/app.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/monitor_state.hpp"
#include "monitor/refresh_overview.hpp"
#include "shell/fake/fake_shell.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace {

using namespace durnavel;
using Steady = std::chrono::steady_clock;

constexpr int kRounds = 200;
const std::filesystem::path kEngine = "/usr/bin/syncthing";
// A peer that never answers, so that every refresh makes all six reads.
const std::string kPeer = "AIR6LPZ-7K4PTTV-UXQSMUU-CPQ5YWH-OEDFIIQ-JUG777G-2YQXXR5-YD6AWQR";

double millis(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename T>
T run(Runtime& runtime, Task<T> task) {
  return asio::co_spawn(runtime.context(), std::move(task), asio::use_future).get();
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const std::filesystem::path scratch = ::mkdtemp(pattern.data());
  shell::FakeShell shell;
  Runtime runtime;
  config::AppConfig config;
  App app(shell, runtime, config);
  auto manager = std::make_shared<syncthing::SyncthingManager>(
      scratch / "syncthing", syncthing::SyncthingManager::Options{.locate_engine = [] { return kEngine; },
                                                                  .start_event_loop = [](App&) {}});
  run(runtime, manager->ensure_running(app));
  app.state().manage(manager);
  app.state().manage(std::make_shared<monitor::EngineAccess>(monitor::engine_access(manager)));
  auto monitor = std::make_shared<monitor::MonitorState>(Steady::now());
  app.state().manage(monitor);

  std::filesystem::create_directories(scratch / "companies");
  const std::string my_id =
      run(runtime, manager->request(syncthing::Method::Get, "/rest/system/status")).at("myID");
  run(runtime, manager->request(syncthing::Method::Post, "/rest/config/devices",
                                nlohmann::json{{"deviceID", kPeer}, {"addresses", {"tcp://127.0.0.1:9"}}}));
  run(runtime, manager->request(syncthing::Method::Post, "/rest/config/folders",
                                nlohmann::json{{"id", "companies"},
                                               {"path", (scratch / "companies").string()},
                                               {"devices", {{{"deviceID", my_id}}, {{"deviceID", kPeer}}}}}));

  // The refresh: from the call that follows a long-poll answer to the stored and emitted overview.
  std::vector<double> refresh;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Steady::now();
    run(runtime, monitor::refresh_overview(app, std::string("report.pdf")));
    refresh.push_back(millis(Steady::now() - start));
  }
  if (shell.emitted("sync:overview").size() != static_cast<std::size_t>(kRounds)) {
    std::fprintf(stderr, "not every refresh emitted\n");
    return 1;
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

  // The plain client: the same six GETs, one after the other.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string header = "X-API-Key: " + manager->current_api_key();
  curl_slist* headers = curl_slist_append(nullptr, header.c_str());
  std::vector<double> plain;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Steady::now();
    for (const auto& path : paths) {
      CURL* curl = curl_easy_init();
      const std::string url = manager->base_url() + path;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
      curl_easy_perform(curl);
      curl_easy_cleanup(curl);
    }
    plain.push_back(millis(Steady::now() - start));
  }
  curl_slist_free_all(headers);
  curl_global_cleanup();

  const double ours = median(refresh), through_client = median(client), baseline = median(plain);
  std::printf(
      "overview refresh, answer to emitted event (median of %d): %.2f ms; the six GETs through the "
      "engine client: %.2f ms; with plain libcurl: %.2f ms; ratio refresh/plain %.2f\n",
      kRounds, ours, through_client, baseline, ours / baseline);
  manager->stop_sidecar();
  std::filesystem::remove_all(scratch);
  return 0;
}
