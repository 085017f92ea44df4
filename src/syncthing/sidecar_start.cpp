// The start of a new engine process, its watcher, and the options the application imposes on the engine.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/failure.hpp"
#include "base/log.hpp"
#include "base/percent_encode.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/engine_home.hpp"
#include "syncthing/engine_lockdown.hpp"
#include "syncthing/engine_read.hpp"
#include "syncthing/engines_of_home.hpp"
#include "syncthing/free_port.hpp"
#include "syncthing/sidecar_process.hpp"
#include "syncthing/syncthing_manager.hpp"

namespace durnavel::syncthing {

namespace {

// Why 127.0.0.1:`port` cannot be bound the way the engine binds it (another program holds it, it is not
// ours to use, ...), or nullopt when it can.
std::optional<std::string> port_unusable_reason(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::optional<std::string> reason;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    reason = std::error_code(errno, std::system_category()).message();
  }
  ::close(fd);
  return reason;
}

// Follows one engine process until it ends. Its output is drained and dropped.
Task<void> watch_sidecar(std::shared_ptr<SidecarProcess> process) {
  const auto code = co_await process->wait_for_exit();
  log::warn(log::target::syncthing, "syncthing exited: code={}",
            code ? fmt::format("Some({})", *code) : std::string("None"));
  // A monitor that was killed leaves its engine child running without anyone reading its output; end it,
  // so that the next call finds no engine and starts a whole one again.
  process->kill_remaining();
}

// Syncthing watches the folder and waits one second after a change on disk before it scans. The watcher is
// switched off only for an instant, to start it again (event_loop): an engine left so gets it back here.
Json watcher_body() { return Json{{"fsWatcherDelayS", 1}, {"fsWatcherEnabled", true}}; }

bool watcher_as_imposed(const Json& folder) {
  const auto delay = folder.find("fsWatcherDelayS");
  const auto enabled = folder.find("fsWatcherEnabled");
  const bool switched_off = enabled != folder.end() && enabled->is_boolean() && !enabled->get<bool>();
  return delay != folder.end() && delay->is_number_integer() && *delay == 1 && !switched_off;
}

}  // namespace

std::optional<std::chrono::milliseconds> readiness_pause(std::chrono::milliseconds waited) {
  if (waited >= kReadinessBudget) return std::nullopt;
  return waited < kReadinessQuickSpan ? kReadinessQuickPause : kReadinessPause;
}

std::filesystem::path SyncthingManager::engine_program() const {
  try {
    return options_.locate_engine();
  } catch (const std::exception& e) {
    throw Failure(fmt::format("resolve syncthing sidecar: {}", e.what()));
  }
}

std::shared_ptr<SidecarProcess> SyncthingManager::start_engine(Runtime& runtime, std::uint16_t port) {
  const auto program = engine_program();
  // The key goes in the environment, not on the command line, where every local user could read it.
  const SidecarProcess::Spec spec{
      program,
      {"serve", "--no-browser", "--no-restart", fmt::format("--home={}", home_.string()),
       fmt::format("--gui-address=127.0.0.1:{}", port)},
      {{"STNOUPGRADE", "1"}, {"STNODEFAULTFOLDER", "1"}, {"STGUIAPIKEY", current_api_key()}}};
  std::shared_ptr<SidecarProcess> process;
  try {
    process = SidecarProcess::start(spec, runtime.executor());
  } catch (const std::exception& e) {
    throw Failure(fmt::format("spawn syncthing: {}", e.what()));
  }
  runtime.spawn(watch_sidecar(process), log::target::syncthing);
  record_port(port);
  {
    std::lock_guard lock(child_mutex_);
    if (!stopped_) {
      child_ = process;
      adopted_ = false;
      return process;
    }
  }
  // stop_sidecar ran while this start was under way: the new engine must not outlive it.
  process->terminate(kStopGrace);
  record_port(0);
  throw unreachable("stopped");
}

Task<void> SyncthingManager::spawn_sidecar(Runtime& runtime) {
  load_credentials();
  // The engine this process started before is not answering (that is why a start was asked for): end it,
  // so that it neither keeps the port nor lingers as a second engine on the same home.
  if (auto previous = take_child()) {
    auto end_previous = [previous] { previous->terminate(kStopGrace); };
    co_await runtime.run_blocking(std::move(end_previous));
  }
  // An engine of an earlier run on this home that does not answer (frozen, say) still holds the home's
  // database and perhaps the port: no new engine could run beside it, so it is ended, not worked around.
  const auto home = home_;
  auto end_earlier = [home] { return end_engines_of_home(home, kStopGrace); };
  if (co_await runtime.run_blocking(std::move(end_earlier))) {
    log::warn(log::target::syncthing, "ended an earlier syncthing of this home that was not answering");
  }

  std::uint16_t port;
  {
    std::lock_guard lock(port_mutex_);
    port = gui_port_ != 0 ? gui_port_ : pick_free_port();
  }
  write_file(home_ / kGuiPortFile, std::to_string(port));
  record_port(port);

  // Locked down before it runs: a first start announces nothing before the options push could stop it.
  auto prepare = [this] { prepare_engine_home(home_, engine_program(), current_api_key()); };
  co_await runtime.run_blocking(std::move(prepare));

  bool moved = false;
  for (;;) {
    const auto process = start_engine(runtime, port);
    bool ended = false;
    std::chrono::milliseconds waited{0};
    for (;;) {
      try {
        co_await ping(kProbeLimit);
        note_engine(port, process->pid());
        co_return;
      } catch (const Failure&) {
      }
      if (process->has_exited()) {
        ended = true;
        break;
      }
      const auto pause = readiness_pause(waited);
      if (!pause) break;
      waited += *pause;
      co_await sleep_for(*pause);
    }
    // An engine that ended before it ever answered, on a port that cannot be bound (another program holds
    // it, or it is not ours to use), gets one new port; any other reason would only repeat itself.
    if (!ended || moved) throw Failure(std::string(kNotReady));
    const auto unusable = port_unusable_reason(port);
    if (!unusable) throw Failure(std::string(kNotReady));
    moved = true;
    const auto fresh = pick_free_port();
    log::warn(log::target::syncthing, "port {} cannot be used ({}); syncthing moves to port {}", port,
              *unusable, fresh);
    port = fresh;
    write_file(home_ / kGuiPortFile, std::to_string(port));
    record_port(port);
  }
}

Task<void> SyncthingManager::apply_options() {
  // Both reads go out together; the options are written only where the engine does not hold them already
  // (a write makes the engine save its whole configuration, the slowest step of a start).
  const EngineGet get = [this](const std::string& path) { return request(Method::Get, path); };
  std::vector<std::string> paths{"/rest/config/options", "/rest/config/folders"};
  auto replies = co_await read_all_or_nothing(get, std::move(paths), 2);
  if (!replies[0] || !options_are_locked(*replies[0])) {
    try {
      co_await request(Method::Patch, "/rest/config/options", locked_options_body());
    } catch (const Failure& failure) {
      log::warn(log::target::syncthing, "could not apply syncthing options: {}", failure.what());
    }
  }
  const auto& folders = replies[1];
  if (!folders || !folders->is_array()) co_return;
  for (const auto& folder : *folders) {
    if (!folder.is_object()) continue;
    const auto id = folder.find("id");
    if (id == folder.end() || !id->is_string()) continue;
    if (watcher_as_imposed(folder)) continue;
    try {
      co_await request(Method::Patch, "/rest/config/folders/" + encode_id(id->get<std::string>()),
                       watcher_body());
    } catch (const Failure&) {
    }
  }
}

}  // namespace durnavel::syncthing
