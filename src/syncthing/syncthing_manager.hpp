#pragma once
// The one owner of the application's private Syncthing engine: its home, API key and GUI port, the engine
// process this process started, the REST client (plain, non-restarting and self-healing), the start,
// adoption and stop of the engine, and the options it imposes. Created once at start-up, registered in the
// state registry, shared by commands and tasks for the life of the process.
//
// Locks: the key, the port and the child handle each have their own short blocking lock, never held two at
// a time nor across a suspension. Every start of an engine (ensure_running and the heal step of
// request_with_restart) happens under the asynchronous restart lock, so two engines are never started at
// once; a task waiting for that lock holds no thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/async_mutex.hpp"
#include "base/runtime.hpp"
#include "syncthing/rest_client.hpp"
#include "syncthing/rest_connections.hpp"

namespace durnavel::syncthing {

class SidecarProcess;

// The time a probe may take where a hung engine must not hold everything up: the readiness wait of a new
// engine, the probe of the heal step and the adoption check of ensure_running.
inline constexpr std::chrono::seconds kProbeLimit{3};
// How long stop_sidecar waits for the engine to end after the polite signal before it kills it.
inline constexpr std::chrono::milliseconds kStopGrace{3000};
// Readiness wait of a new engine: a failed probe is followed by a short pause while the engine is likely to
// come up any moment, then by the long one; the wait gives up once the pauses add up to the whole budget.
inline constexpr std::chrono::milliseconds kReadinessQuickPause{10};
inline constexpr std::chrono::milliseconds kReadinessQuickSpan{2000};
inline constexpr std::chrono::milliseconds kReadinessPause{500};
inline constexpr std::chrono::milliseconds kReadinessBudget{30000};

// The pause after a failed readiness probe, given the pauses taken so far; none once the budget is spent.
std::optional<std::chrono::milliseconds> readiness_pause(std::chrono::milliseconds waited);

inline constexpr std::string_view kNeverStarted = "Syncthing no s’ha iniciat mai en aquesta sessió";
inline constexpr std::string_view kNotRunning = "Syncthing no s’està executant";
inline constexpr std::string_view kNotReady = "Syncthing did not become ready in time";

using RequestLimit = std::optional<std::chrono::steady_clock::duration>;
// Gives the path of each attempt of a self-healing request, so that an attempt after a heal can differ.
using PathSource = std::function<std::string()>;
// The overview refresh that the event loop awaits after every poll, given the file in transfer, if any.
using OverviewRefresh = std::function<Task<void>(std::optional<std::string> current_file)>;
// Told by the event loop that the synced folder's content changed, at most once per answered poll.
using ContentChanged = std::function<void()>;

class SyncthingManager {
 public:
  struct Options {
    // The engine's executable; throws Failure with the reason when it cannot be resolved.
    std::function<std::filesystem::path()> locate_engine;
    // Starts the sync event loop on the runtime, for the manager given. Called once per process, by the
    // first successful ensure_running. Empty: start_sync_event_loop.
    std::function<void(Runtime&, SyncthingManager&)> start_event_loop;
    // The time limit of every request that names none of its own.
    std::chrono::steady_clock::duration request_limit = kRequestLimit;
    // The clock the kept connections' idle times are read from.
    RestConnections::Now connection_clock = std::chrono::steady_clock::now;
  };

  // `home`: the application data directory joined with "syncthing". No file access here. Options left
  // empty take the product's: the engine beside the executable or on PATH, and the sync event loop.
  explicit SyncthingManager(std::filesystem::path home);
  SyncthingManager(std::filesystem::path home, Options options);
  // Leaves the engine running: stopping it is stop_sidecar's.
  ~SyncthingManager();
  SyncthingManager(const SyncthingManager&) = delete;
  SyncthingManager& operator=(const SyncthingManager&) = delete;

  // --- credentials ---
  const std::filesystem::path& home() const { return home_; }
  // Creates the home (0700), loads or creates the API key once per process, and loads the recorded port
  // while none is recorded in memory. Throws Failure "create home dir: {}" or "write {}: {}".
  void load_credentials();
  std::string current_api_key() const;
  std::uint16_t gui_port() const;  // 0: none recorded
  std::string base_url() const;    // "http://127.0.0.1:{port}", also for port 0
  std::string gui_url() const;     // the same, or Failure "Syncthing no s’està executant" for port 0

  // Ends every process of the engine this process started, or asks an engine adopted from an earlier run
  // to shut down (and ends it when it does not), and forgets the port; `.gui-port` keeps it. Until the next
  // ensure_running, no heal step starts an engine again, so an engine stopped for a quit or an install stays
  // stopped. Blocks for at most the stop grace and a short kill wait.
  void stop_sidecar();
  // stop_sidecar from a task: it waits on the blocking pool, so that the runtime's thread stays free for
  // the shutdown request an adopted engine is sent.
  Task<void> stop_sidecar_from_task();

  // --- REST ---
  // One REST call to the recorded port, no retry, within `limit` or else the manager's request limit.
  Task<Json> request(Method method, std::string path, std::optional<Json> body = {}, RequestLimit limit = {});
  // A GET that never starts anything: "syncthing unreachable: not started" while no port is recorded.
  Task<Json> get_if_running(std::string path);
  // get_if_running with the reply's text instead of its value (rest_get_text).
  Task<std::string> get_text_if_running(std::string path);
  Task<void> ping(RequestLimit limit = {});
  // How many kept connections to the running engine are open now: calls that start now pick them up
  // instead of opening new ones (RestConnections::open_count).
  std::size_t kept_connections();
  // How many connections to the engine the calls opened so far.
  std::uint64_t connections_opened() const { return connections_.opened(); }
  // request, and when no response was obtained: the heal step (probe, else start a new engine and push the
  // options, under the restart lock), then the call once more. Throws "Syncthing no s’ha iniciat mai en
  // aquesta sessió" before any ensure_running of this process, or the start's failure text. A write that
  // went out whole and got no answer is never sent again: after the heal it fails with its own text.
  Task<Json> request_with_restart(Method method, std::string path, std::optional<Json> body = {},
                                  RequestLimit limit = {});
  // The same, with the path asked for again for the repeated call (the event loop's ids change meaning
  // when the heal started a new engine).
  Task<Json> request_with_restart(Method method, PathSource path, std::optional<Json> body = {},
                                  RequestLimit limit = {});
  // The heal step alone, after a request that got no response (`failure`): the probe, else a new engine
  // with the options pushed, under the restart lock. Throws as request_with_restart does; `failure` itself
  // when the engine was stopped on purpose.
  Task<void> heal(Failure failure);
  // The limit of every request that names none of its own.
  std::chrono::steady_clock::duration request_limit() const { return options_.request_limit; }

  // --- engine lifecycle ---
  // Adopts the engine that answers on the recorded port with our key, or starts one, pushes the options,
  // and starts the event loop the first time it succeeds. The first call's `runtime` is the one that later
  // heals and stops run on. Throws the failure text of the first failing step (credentials, start).
  Task<void> ensure_running(Runtime& runtime);
  // Starts a new engine (ending the one this process started before, if any) and waits until it answers.
  // The caller holds the restart lock. Throws "resolve syncthing sidecar: {}", "spawn syncthing: {}",
  // "Syncthing did not become ready in time" or the credential and port texts.
  Task<void> spawn_sidecar(Runtime& runtime);
  // Pushes the fixed options and a file-watcher delay of 1 s on every folder. Never fails; logs a failed
  // options push.
  Task<void> apply_options();

  // --- for the event loop and the other subsystems ---
  bool event_loop_started() const { return event_loop_started_.load(); }
  // Changes whenever the manager starts or adopts another engine process than the one it knew; the event
  // loop starts its event ids again from 0 when it sees a new value.
  std::uint64_t engine_generation() const { return engine_generation_.load(); }
  // Changes whenever the engine's configuration may have changed: a write request sent through the manager,
  // another engine process, or the event loop's news of a saved configuration. Readers may keep what they
  // derived from the configuration for as long as it stays the same.
  std::uint64_t config_version() const { return config_version_.load(); }
  void note_config_changed() { ++config_version_; }
  // What the event loop awaits after every poll (the monitor's overview refresh); none until set.
  void set_overview_refresh(OverviewRefresh refresh);
  OverviewRefresh overview_refresh() const;
  // Who hears of changes of the folder's content (the layers above; none until set).
  void set_content_changed(ContentChanged observer);
  ContentChanged content_changed() const;
  // Quiet: nothing but the event loop reads the engine between its polls (the window is hidden, nobody lists
  // the folder), so the loop holds each poll longer. Taken from the next poll on.
  void set_quiet(bool quiet) { quiet_.store(quiet); }
  bool quiet() const { return quiet_.load(); }
  // The live processes of the engine this process started, its monitor first (empty when none or adopted).
  std::vector<int> engine_processes() const;

 private:
  void record_port(std::uint16_t port);
  void note_engine(std::uint16_t port, int pid);
  std::shared_ptr<SidecarProcess> take_child();
  void stop_adopted_engine(Runtime& runtime);
  std::filesystem::path engine_program() const;
  std::shared_ptr<SidecarProcess> start_engine(Runtime& runtime, std::uint16_t port);

  const std::filesystem::path home_;
  Options options_;

  mutable std::mutex key_mutex_;
  std::string api_key_;

  mutable std::mutex child_mutex_;
  std::shared_ptr<SidecarProcess> child_;
  bool stopped_ = false;  // by stop_sidecar, until the next ensure_running
  bool adopted_ = false;  // the engine answering now is one of an earlier run

  mutable std::mutex port_mutex_;
  std::uint16_t gui_port_ = 0;

  // The runtime of the first ensure_running, set once; null while none ran in this process, when a heal
  // fails with "never started".
  std::atomic<Runtime*> started_on_{nullptr};
  AsyncMutex restart_lock_;
  std::atomic<bool> event_loop_started_{false};

  mutable std::mutex refresh_mutex_;
  OverviewRefresh refresh_;
  ContentChanged content_changed_;

  std::mutex identity_mutex_;
  std::pair<std::uint16_t, int> engine_identity_{0, 0};
  std::atomic<std::uint64_t> engine_generation_{0};
  // The idle connections to the engine that the next requests pick up.
  RestConnections connections_;
  std::atomic<std::uint64_t> config_version_{0};
  std::atomic<bool> quiet_{false};
};

}  // namespace durnavel::syncthing
