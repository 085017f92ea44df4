#pragma once
// Tests against the real syncthing: what a SyncthingManager runs in (the runtime, a temporary folder
// holding every engine home and the log), with the application around it (fake shell, App) for the layers
// above the engine, engines started by hand (the office's server, the benchmarks' baseline), and the
// loopback wiring of two engines. Whatever a test starts is ended when its harness ends, and an engine
// process that a test left behind fails that test.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/app.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "syncthing/sidecar_process.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::test {

using syncthing::Json;
using syncthing::Method;
using syncthing::SyncthingManager;

inline const std::filesystem::path kSyncthing = "/usr/bin/syncthing";

// pgrep -f: the processes whose command line holds `needle`.
std::vector<int> processes_with(const std::string& needle);

// Polls `condition` until it holds or `limit` has passed; true when it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

class EngineHarness {
 public:
  EngineHarness();
  // Stops every manager it made, then ends whatever engine process is still running under its folder; a
  // process found there fails the test.
  ~EngineHarness();
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path app_home() const { return root() / "data" / "syncthing"; }

  // A manager on `home` (the application's when empty) that finds the engine at /usr/bin/syncthing unless
  // `options` says otherwise, and counts the starts of the event loop.
  std::shared_ptr<SyncthingManager> manager(std::filesystem::path home = {},
                                            SyncthingManager::Options options = {});
  int event_loop_starts() const { return *loop_starts_; }

  template <typename T>
  T run(Task<T> task) {
    return run_task(runtime, std::move(task));
  }

  // Every live process whose command line names the harness's folder (engines of every home in it).
  std::vector<int> engine_processes() const;
  std::vector<std::string> log_lines(const std::string& text) const { return log_.lines_with(text); }

  Runtime runtime;

 protected:
  // Stops every manager made and the runtime; the destructors of the harness and of what extends it call
  // it before anything the runtime's tasks may reach goes.
  void stop();

 private:
  TempDir dir_;
  LogCapture log_;
  std::vector<std::shared_ptr<SyncthingManager>> managers_;
  std::shared_ptr<int> loop_starts_ = std::make_shared<int>(0);
};

// An EngineHarness with the application around the engine, for tests of the layers above it (commands,
// monitor, self-update): the first manager made is registered in the application's state.
class AppEngineHarness : public EngineHarness {
 public:
  AppEngineHarness();
  ~AppEngineHarness();

  std::shared_ptr<SyncthingManager> manager(std::filesystem::path home = {},
                                            SyncthingManager::Options options = {});

  shell::FakeShell shell;
  config::AppConfig config;
  App app;
};

// An engine started by hand in its own home, on its own GUI port with its own key, waited for until it
// answers. Ended (every process) when it goes.
class StandaloneEngine {
 public:
  StandaloneEngine(Runtime& runtime, std::filesystem::path home);
  ~StandaloneEngine();
  StandaloneEngine(const StandaloneEngine&) = delete;
  StandaloneEngine& operator=(const StandaloneEngine&) = delete;

  std::uint16_t gui_port() const { return port_; }
  const std::string& api_key() const { return key_; }
  const std::filesystem::path& home() const { return home_; }

  Json rest(Method method, const std::string& path, std::optional<Json> body = {});
  std::string device_id();
  void stop();

 private:
  Runtime& runtime_;
  std::filesystem::path home_;
  std::uint16_t port_ = 0;
  std::string key_;
  std::shared_ptr<syncthing::SidecarProcess> process_;
};

// A manager on `home` whose recorded port is `port` (credentials loaded): for tests against stand-in replies.
std::shared_ptr<SyncthingManager> manager_with_port(const std::filesystem::path& home, std::uint16_t port);

// Runs one REST call against an engine given by port and key, from the test's thread.
Json rest_at(Runtime& runtime, std::uint16_t port, const std::string& key, Method method,
             const std::string& path, std::optional<Json> body = {});

// Gives the engine at `port` a fixed sync listener tcp://127.0.0.1:{listen_port}, switches discovery, relays
// and NAT traversal off, so that two engines find each other only on loopback, and redials every second.
void listen_on_loopback(Runtime& runtime, std::uint16_t port, const std::string& key,
                        std::uint16_t listen_port);

}  // namespace durnavel::test
