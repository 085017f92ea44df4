#include "syncthing/syncthing_manager.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/engine_locator.hpp"
#include "syncthing/engines_of_home.hpp"
#include "syncthing/event_loop.hpp"
#include "syncthing/sidecar_process.hpp"

namespace durnavel::syncthing {

SyncthingManager::SyncthingManager(std::filesystem::path home)
    : SyncthingManager(std::move(home), Options{}) {}

SyncthingManager::SyncthingManager(std::filesystem::path home, Options options)
    : home_(std::move(home)), options_(std::move(options)), connections_(options_.connection_clock) {
  if (!options_.locate_engine) options_.locate_engine = [] { return locate_engine_executable(); };
  if (!options_.start_event_loop) options_.start_event_loop = start_sync_event_loop;
}

SyncthingManager::~SyncthingManager() = default;

void SyncthingManager::load_credentials() {
  std::error_code ec;
  std::filesystem::create_directories(home_, ec);
  if (ec) throw Failure(fmt::format("create home dir: {}", ec.message()));
  ::chmod(home_.c_str(), 0700);  // the key lives here

  {
    std::lock_guard lock(key_mutex_);  // held across the file access: concurrent callers make one key
    if (api_key_.empty()) {
      const auto path = home_ / kApiKeyFile;
      const auto text = read_file(path);
      auto key = text ? api_key_from_file_text(*text) : std::nullopt;
      if (key) {
        ::chmod(path.c_str(), 0600);
      } else {
        key = generate_api_key();
        write_file(path, *key);
      }
      api_key_ = std::move(*key);
    }
  }

  std::lock_guard lock(port_mutex_);
  if (gui_port_ == 0) {
    const auto text = read_file(home_ / kGuiPortFile);
    if (const auto port = text ? port_from_file_text(*text) : std::nullopt) gui_port_ = *port;
  }
}

std::string SyncthingManager::current_api_key() const {
  std::lock_guard lock(key_mutex_);
  return api_key_;
}

std::uint16_t SyncthingManager::gui_port() const {
  std::lock_guard lock(port_mutex_);
  return gui_port_;
}

void SyncthingManager::record_port(std::uint16_t port) {
  std::lock_guard lock(port_mutex_);
  gui_port_ = port;
}

std::string SyncthingManager::base_url() const { return fmt::format("http://127.0.0.1:{}", gui_port()); }

std::string SyncthingManager::gui_url() const {
  const auto port = gui_port();
  if (port == 0) throw Failure(std::string(kNotRunning));
  return fmt::format("http://127.0.0.1:{}", port);
}

std::shared_ptr<SidecarProcess> SyncthingManager::take_child() {
  std::lock_guard lock(child_mutex_);
  return std::exchange(child_, nullptr);
}

void SyncthingManager::stop_sidecar() {
  std::shared_ptr<SidecarProcess> process;
  bool adopted = false;
  {
    std::lock_guard lock(child_mutex_);
    stopped_ = true;
    connections_.drop_all();
    process = std::exchange(child_, nullptr);
    adopted = std::exchange(adopted_, false);
  }
  if (process) process->terminate(kStopGrace);
  if (Runtime* runtime = started_on_.load(); adopted && !process && runtime) stop_adopted_engine(*runtime);
  record_port(0);
}

Task<void> SyncthingManager::stop_sidecar_from_task() {
  Runtime* runtime = started_on_.load();
  if (!runtime) {
    stop_sidecar();
    co_return;
  }
  co_await runtime->run_blocking([this] { stop_sidecar(); });
}

void SyncthingManager::stop_adopted_engine(Runtime& runtime) {
  // Quitting stops synchronisation, also when the engine was adopted: no handle of ours can end it, so it
  // is asked to shut down, and ended when it has not within the grace.
  auto shutdown = asio::co_spawn(runtime.executor(),
                                 request(Method::Post, "/rest/system/shutdown", std::nullopt, kProbeLimit),
                                 asio::use_future);
  if (shutdown.wait_for(kProbeLimit + std::chrono::seconds(1)) == std::future_status::ready) {
    try {
      shutdown.get();
    } catch (const std::exception& e) {
      log::warn(log::target::syncthing, "could not ask syncthing to shut down: {}", e.what());
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  while (!engine_processes_of_home(home_).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  end_engines_of_home(home_, kStopGrace);
}

std::vector<int> SyncthingManager::engine_processes() const {
  std::shared_ptr<SidecarProcess> process;
  {
    std::lock_guard lock(child_mutex_);
    process = child_;
  }
  if (!process) return {};
  auto pids = process->live_processes();
  return {pids.begin(), pids.end()};
}

void SyncthingManager::set_overview_refresh(OverviewRefresh refresh) {
  std::lock_guard lock(refresh_mutex_);
  refresh_ = std::move(refresh);
}

OverviewRefresh SyncthingManager::overview_refresh() const {
  std::lock_guard lock(refresh_mutex_);
  return refresh_;
}

void SyncthingManager::set_content_changed(ContentChanged observer) {
  std::lock_guard lock(refresh_mutex_);
  content_changed_ = std::move(observer);
}

ContentChanged SyncthingManager::content_changed() const {
  std::lock_guard lock(refresh_mutex_);
  return content_changed_;
}

void SyncthingManager::note_engine(std::uint16_t port, int pid) {
  std::lock_guard lock(identity_mutex_);
  const std::pair<std::uint16_t, int> identity{port, pid};
  if (identity == engine_identity_) return;
  engine_identity_ = identity;
  ++engine_generation_;
  connections_.drop_all();
  note_config_changed();
}

// --- REST ---

Task<Json> SyncthingManager::request(Method method, std::string path, std::optional<Json> body,
                                     RequestLimit limit) {
  RestTarget target{gui_port(), current_api_key()};
  const auto limit_or_default = limit.value_or(options_.request_limit);
  if (method == Method::Get) {
    co_return co_await rest_call(std::move(target), method, std::move(path), std::move(body),
                                 limit_or_default, &connections_);
  }
  // A write may change the configuration whatever its outcome (a lost reply does not undo it).
  struct NoteChange {
    SyncthingManager* manager;
    ~NoteChange() { manager->note_config_changed(); }
  } note{this};
  co_return co_await rest_call(std::move(target), method, std::move(path), std::move(body), limit_or_default,
                               &connections_);
}

Task<Json> SyncthingManager::get_if_running(std::string path) {
  if (gui_port() == 0) throw unreachable("not started");
  co_return co_await request(Method::Get, std::move(path));
}

Task<std::string> SyncthingManager::get_text_if_running(std::string path) {
  if (gui_port() == 0) throw unreachable("not started");
  RestTarget target{gui_port(), current_api_key()};
  co_return co_await rest_get_text(std::move(target), std::move(path), options_.request_limit, &connections_);
}

std::size_t SyncthingManager::kept_connections() {
  const std::uint16_t port = gui_port();
  if (port == 0) return 0;
  return connections_.open_count({port, current_api_key()});
}

Task<void> SyncthingManager::ping(RequestLimit limit) {
  co_await request(Method::Get, "/rest/system/ping", std::nullopt, limit);
}

Task<Json> SyncthingManager::request_with_restart(Method method, std::string path, std::optional<Json> body,
                                                  RequestLimit limit) {
  // Named, not a temporary: g++ 12 destroys a lambda or braced temporary inside a co_await expression twice.
  PathSource same_path = [path] { return path; };
  co_return co_await request_with_restart(method, std::move(same_path), std::move(body), limit);
}

Task<Json> SyncthingManager::request_with_restart(Method method, PathSource path, std::optional<Json> body,
                                                  RequestLimit limit) {
  std::optional<Failure> first_failure;
  bool write_went_out = false;
  try {
    co_return co_await request(method, path(), body, limit);
  } catch (const SentWithoutAnswer& failure) {
    first_failure = failure;
    write_went_out = method != Method::Get;
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::EngineUnreachable) throw;
    first_failure = failure;
  }
  if (write_went_out) {
    // A slow engine may still apply the write it did not answer: sending it again could apply it twice.
    // The engine is healed for the next call, and this one reports its own failure.
    try {
      co_await heal(*first_failure);
    } catch (const Failure&) {
    }
    throw Failure(*first_failure);
  }
  co_await heal(std::move(*first_failure));
  co_return co_await request(method, path(), std::move(body), limit);
}

Task<void> SyncthingManager::heal(Failure first_failure) {
  auto guard = co_await restart_lock_.lock();
  try {
    co_await ping(kProbeLimit);
    co_return;  // answering again, perhaps healed by another caller meanwhile
  } catch (const Failure&) {
  }
  Runtime* runtime = started_on_.load();
  if (!runtime) {
    log::warn(log::target::syncthing, "syncthing has never been started in this session");
    throw Failure(std::string(kNeverStarted));
  }
  {
    std::lock_guard lock(child_mutex_);
    if (stopped_) throw Failure(first_failure);  // stopped on purpose: only ensure_running starts it again
  }
  // Written only here, where a restart really follows.
  log::warn(log::target::syncthing, "syncthing is not answering; restarting the sidecar");
  co_await spawn_sidecar(*runtime);
  co_await apply_options();
}

Task<void> SyncthingManager::ensure_running(Runtime& runtime) {
  Runtime* expected = nullptr;
  started_on_.compare_exchange_strong(expected, &runtime);
  {
    std::lock_guard lock(child_mutex_);
    stopped_ = false;
  }
  load_credentials();
  {
    auto guard = co_await restart_lock_.lock();
    const auto port = gui_port();
    bool answering = false;
    if (port != 0) {
      try {
        co_await ping(kProbeLimit);
        answering = true;
      } catch (const Failure&) {
      }
    }
    if (answering) {
      std::shared_ptr<SidecarProcess> own;
      {
        std::lock_guard lock(child_mutex_);
        own = child_;
      }
      const bool ours = own && !own->has_exited();
      note_engine(port, ours ? own->pid() : 0);
      std::lock_guard lock(child_mutex_);
      adopted_ = !ours;
    } else {
      co_await spawn_sidecar(runtime);
    }
  }
  co_await apply_options();
  if (!event_loop_started_.exchange(true) && options_.start_event_loop)
    options_.start_event_loop(runtime, *this);
}

}  // namespace durnavel::syncthing
