#include "support/syncthing_harness.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/failure.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/free_port.hpp"
#include "syncthing/sidecar_process.hpp"

namespace durnavel::test {

using namespace std::chrono_literals;

std::vector<int> processes_with(const std::string& needle) {
  // pgrep takes a regular expression; the folders named here hold no special characters beyond ".", which
  // matches itself too. The first character goes in brackets, so that the shell running pgrep, whose own
  // command line holds the pattern, does not match it.
  const std::string pattern = needle.empty() ? needle : "[" + needle.substr(0, 1) + "]" + needle.substr(1);
  const std::string command = "pgrep -f -- '" + pattern + "'";
  std::vector<int> pids;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return pids;
  int pid = 0;
  while (std::fscanf(pipe, "%d", &pid) == 1) pids.push_back(pid);
  ::pclose(pipe);
  return pids;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

EngineHarness::EngineHarness() : runtime(4, 2) {}

void EngineHarness::stop() {
  for (const auto& manager : managers_) manager->stop_sidecar();
  runtime.stop();
}

EngineHarness::~EngineHarness() {
  stop();
  const auto left = engine_processes();
  if (!left.empty()) {
    ADD_FAILURE() << left.size() << " engine process(es) left behind under " << root();
    for (const int pid : left) ::kill(pid, SIGKILL);
    eventually([this] { return engine_processes().empty(); }, 10s);
  }
}

std::shared_ptr<SyncthingManager> EngineHarness::manager(std::filesystem::path home,
                                                         SyncthingManager::Options options) {
  if (home.empty()) home = app_home();
  if (!options.locate_engine) options.locate_engine = [] { return kSyncthing; };
  options.start_event_loop = [counter = loop_starts_, start = std::move(options.start_event_loop)](
                                 Runtime& runtime, SyncthingManager& manager) {
    ++*counter;
    if (start) start(runtime, manager);
  };
  auto made = std::make_shared<SyncthingManager>(std::move(home), std::move(options));
  managers_.push_back(made);
  return made;
}

AppEngineHarness::AppEngineHarness() : app(shell, runtime, config) {}

AppEngineHarness::~AppEngineHarness() { stop(); }

std::shared_ptr<SyncthingManager> AppEngineHarness::manager(std::filesystem::path home,
                                                            SyncthingManager::Options options) {
  auto made = EngineHarness::manager(std::move(home), std::move(options));
  app.state().manage(made);
  return made;
}

std::vector<int> EngineHarness::engine_processes() const {
  return processes_with("--home=" + root().string());
}

std::shared_ptr<SyncthingManager> manager_with_port(const std::filesystem::path& home, std::uint16_t port) {
  std::filesystem::create_directories(home);
  syncthing::write_file(home / ".gui-port", std::to_string(port));
  auto manager = std::make_shared<SyncthingManager>(home);
  manager->load_credentials();
  return manager;
}

Json rest_at(Runtime& runtime, std::uint16_t port, const std::string& key, Method method,
             const std::string& path, std::optional<Json> body) {
  return run_task(runtime, syncthing::rest_call({port, key}, method, path, std::move(body)));
}

void listen_on_loopback(Runtime& runtime, std::uint16_t port, const std::string& key,
                        std::uint16_t listen_port) {
  rest_at(runtime, port, key, Method::Patch, "/rest/config/options",
          Json{{"listenAddresses", Json::array({"tcp://127.0.0.1:" + std::to_string(listen_port)})},
               {"globalAnnounceEnabled", false},
               {"localAnnounceEnabled", false},
               {"relaysEnabled", false},
               {"natEnabled", false},
               {"reconnectionIntervalS", 1}});
}

StandaloneEngine::StandaloneEngine(Runtime& runtime, std::filesystem::path home)
    : runtime_(runtime),
      home_(std::move(home)),
      port_(syncthing::pick_free_port()),
      key_(syncthing::generate_api_key()) {
  std::filesystem::create_directories(home_);
  const syncthing::SidecarProcess::Spec spec{
      kSyncthing,
      {"serve", "--no-browser", "--no-restart", "--home=" + home_.string(),
       "--gui-address=127.0.0.1:" + std::to_string(port_)},
      {{"STNOUPGRADE", "1"}, {"STNODEFAULTFOLDER", "1"}, {"STGUIAPIKEY", key_}}};
  process_ = syncthing::SidecarProcess::start(spec, runtime_.executor());
  const bool ready = eventually(
      [this] {
        try {
          rest(Method::Get, "/rest/system/ping");
          return true;
        } catch (const Failure&) {
          return false;
        }
      },
      60s);
  if (!ready) {
    stop();
    throw std::runtime_error("standalone syncthing did not answer");
  }
}

StandaloneEngine::~StandaloneEngine() { stop(); }

void StandaloneEngine::stop() {
  if (!process_) return;
  process_->terminate(3000ms);
  process_.reset();
}

Json StandaloneEngine::rest(Method method, const std::string& path, std::optional<Json> body) {
  return rest_at(runtime_, port_, key_, method, path, std::move(body));
}

std::string StandaloneEngine::device_id() {
  return rest(Method::Get, "/rest/system/status").at("myID").get<std::string>();
}

}  // namespace durnavel::test
