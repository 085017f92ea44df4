// How long the manager takes to bring a cold engine to ready, against `syncthing serve` started by hand and
// pinged until it answers; and the REST round trip of the manager's request against libcurl on the same
// endpoint over a kept connection, as the manager keeps its own (a new connection per call shown beside).
// Run: cmake --build build --target engine_start_bench && build/bench/engine_start_bench
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/free_port.hpp"
#include "syncthing/sidecar_process.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace {

using namespace durnavel;
using namespace durnavel::syncthing;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::filesystem::path kEngine = "/usr/bin/syncthing";

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "durnavel-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Scratch() { std::filesystem::remove_all(path); }
};

template <typename T>
T run(Runtime& runtime, Task<T> task) {
  return asio::co_spawn(runtime.context(), std::move(task), asio::use_future).get();
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// `syncthing serve` by hand in `home`, pinged every 10 ms until it answers: the time to the first answer.
double baseline_start(Runtime& runtime, const std::filesystem::path& home) {
  const auto port = pick_free_port();
  const auto key = generate_api_key();
  const auto start = Clock::now();
  auto process =
      SidecarProcess::start({kEngine,
                             {"serve", "--no-browser", "--no-restart", "--home=" + home.string(),
                              "--gui-address=127.0.0.1:" + std::to_string(port)},
                             {{"STNOUPGRADE", "1"}, {"STNODEFAULTFOLDER", "1"}, {"STGUIAPIKEY", key}}},
                            runtime.executor());
  for (;;) {
    try {
      run(runtime, rest_call({port, key}, Method::Get, "/rest/system/ping"));
      break;
    } catch (const Failure&) {
      std::this_thread::sleep_for(10ms);
    }
  }
  const auto took = Clock::now() - start;
  process->terminate(3000ms);
  return millis(took);
}

// The manager's ensure_running with no engine running in `home`: key, port, start, readiness, options.
double manager_start(Runtime& runtime, const std::filesystem::path& home) {
  SyncthingManager manager(home, {.locate_engine = [] { return kEngine; },
                                  .start_event_loop = [](Runtime&, SyncthingManager&) {}});
  const auto start = Clock::now();
  run(runtime, manager.ensure_running(runtime));
  const auto took = Clock::now() - start;
  manager.stop_sidecar();
  return millis(took);
}

struct Starts {
  std::vector<double> by_hand, by_manager, extra;
  void add(double hand, double managed) {
    by_hand.push_back(hand);
    by_manager.push_back(managed);
    extra.push_back(managed - hand);
  }
  void print(const char* what) const {
    const double hand = median(by_hand), managed = median(by_manager);
    std::printf(
        "%s to ready (median of %zu): by hand %.0f ms, ensure_running %.0f ms, ratio %.2f; ensure_running "
        "minus by hand, median of the pairs: %+.0f ms (goal: at most +20 ms)\n",
        what, by_hand.size(), hand, managed, managed / hand, median(extra));
  }
};

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

int main() {
  Runtime runtime(4, 2);

  // A first start ever (a fresh home: keys and configuration made), and a start of an engine that ran
  // before (what every launch of the application waits for). Each pair in turn order swapped, so that
  // neither side always starts on a machine the other warmed.
  constexpr int kStarts = 9;
  Starts fresh, again;
  for (int i = 0; i < kStarts; ++i) {
    Scratch hand_home, manager_home;
    const auto ours = manager_home.path / "syncthing";
    const bool hand_first = i % 2 == 0;
    double hand = 0, managed = 0;
    if (hand_first) hand = baseline_start(runtime, hand_home.path);
    managed = manager_start(runtime, ours);
    if (!hand_first) hand = baseline_start(runtime, hand_home.path);
    fresh.add(hand, managed);
    if (hand_first) hand = baseline_start(runtime, hand_home.path);
    managed = manager_start(runtime, ours);
    if (!hand_first) hand = baseline_start(runtime, hand_home.path);
    again.add(hand, managed);
  }
  fresh.print("cold start, fresh home,");
  again.print("cold start, home of an earlier run,");

  Scratch scratch;
  SyncthingManager manager(
      scratch.path / "syncthing",
      {.locate_engine = [] { return kEngine; }, .start_event_loop = [](Runtime&, SyncthingManager&) {}});
  run(runtime, manager.ensure_running(runtime));
  const std::string url = manager.base_url() + "/rest/system/ping";
  const std::string header = "X-API-Key: " + manager.current_api_key();

  constexpr int kCalls = 500;
  // Timed inside one task, as the commands and the event loop call it.
  const auto calls = [&]() -> Task<Clock::duration> {
    const auto begin = Clock::now();
    for (int i = 0; i < kCalls; ++i) co_await manager.request(Method::Get, "/rest/system/ping");
    co_return Clock::now() - begin;
  };
  const double ours = millis(run(runtime, calls())) * 1000 / kCalls;
  auto start = Clock::now();

  curl_global_init(CURL_GLOBAL_DEFAULT);
  curl_slist* headers = curl_slist_append(nullptr, header.c_str());
  start = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    CURL* curl = curl_easy_init();  // a new connection per call
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
  }
  const double fresh_curl = millis(Clock::now() - start) * 1000 / kCalls;

  CURL* kept = curl_easy_init();
  curl_easy_setopt(kept, CURLOPT_URL, url.c_str());
  curl_easy_setopt(kept, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(kept, CURLOPT_WRITEFUNCTION, discard);
  start = Clock::now();
  for (int i = 0; i < kCalls; ++i) curl_easy_perform(kept);
  const double kept_curl = millis(Clock::now() - start) * 1000 / kCalls;
  curl_easy_cleanup(kept);
  curl_slist_free_all(headers);

  std::printf(
      "REST round trip GET /rest/system/ping (%d calls): request %.0f us, curl kept connection %.0f us, "
      "ratio to curl kept connection %.2f (curl new connection %.0f us)\n",
      kCalls, ours, kept_curl, ours / kept_curl, fresh_curl);
  manager.stop_sidecar();
  return 0;
}
