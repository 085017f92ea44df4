#include "autoupdate/update_install.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>

#include "autoupdate/update_trial_file.hpp"
#include "autoupdate/updater_context.hpp"
#include "autoupdate/user_install.hpp"
#include "base/failure.hpp"
#include "base/log.hpp"
#include "window/relaunch_marker.hpp"

namespace durnavel::autoupdate {

namespace {

constexpr int kStopPings = 40;
constexpr auto kPingPause = std::chrono::milliseconds(250);
constexpr auto kStopPause = std::chrono::milliseconds(500);

std::atomic<bool>& install_running() {
  static std::atomic<bool> running{false};
  return running;
}

// Held for the length of one install; a second install finds it taken.
class InstallTurn {
 public:
  InstallTurn() : held_(!install_running().exchange(true)) {}
  ~InstallTurn() {
    if (held_) install_running().store(false);
  }
  bool held() const { return held_; }

 private:
  bool held_;
};

Task<std::optional<std::string>> ping_outcome(syncthing::SyncthingManager& manager) {
  try {
    co_await manager.ping(kEngineCallLimit);
    co_return std::nullopt;
  } catch (const std::exception& failure) {
    co_return std::string(failure.what());
  }
}

// The installer's part, once the engine has stopped: put the new version on trial, switch to it, then have
// it start after this process.
void hand_over(const UpdaterContext& context, const shell::InstallLayout& layout, StagedVersion& staged,
               const std::string& version) {
  // The record comes first: a kill before the switch leaves the old version current, whose start drops it.
  store_trial_record(layout.root, TrialRecord{version, layout.version, 0});
  try {
    staged.put_in_place(layout.version);
  } catch (...) {
    store_trial_record(layout.root, std::nullopt);
    throw;
  }
  try {
    context.start_new_version(layout, layout.version, static_cast<int>(::getpid()));
  } catch (...) {
    // The new version cannot be started: the old one stays the one that starts.
    switch_current(layout.root, layout.version);
    store_trial_record(layout.root, std::nullopt);
    throw;
  }
}

}  // namespace

std::string json_debug(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "Null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("Bool({})", value.get<bool>());
    case nlohmann::json::value_t::string:
      return fmt::format("String({:?})", value.get<std::string>());
    case nlohmann::json::value_t::array: {
      std::string text = "Array [";
      for (std::size_t i = 0; i < value.size(); ++i) text += (i ? ", " : "") + json_debug(value[i]);
      return text + "]";
    }
    case nlohmann::json::value_t::object: {
      std::string text = "Object {";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        text += fmt::format("{}{:?}: {}", first ? "" : ", ", key, json_debug(item));
        first = false;
      }
      return text + "}";
    }
    default:
      return fmt::format("Number({})", value.dump());
  }
}

Task<void> shutdown_for_update(syncthing::SyncthingManager& manager, const Clock& clock) {
  using log::target::syncthing;
  try {
    manager.load_credentials();
  } catch (const std::exception& failure) {
    log::warn(syncthing, "update: cannot read syncthing credentials: {}", failure.what());
  }
  const auto port = manager.gui_port();
  // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
  std::optional<std::string> status;
  if (port == 0) {
    status = "no port recorded";
  } else {
    status = co_await ping_outcome(manager);
  }
  log::info(syncthing, "update: syncthing at port {}: {}", port, status.value_or("running"));
  if (!status) {
    std::string outcome;
    try {
      const auto reply = co_await manager.request(syncthing::Method::Post, "/rest/system/shutdown",
                                                  std::nullopt, kEngineCallLimit);
      outcome = "Ok(" + json_debug(reply) + ")";
    } catch (const std::exception& failure) {
      outcome = fmt::format("Err({:?})", std::string(failure.what()));
    }
    log::info(syncthing, "update: asked syncthing to shut down: {}", outcome);
    bool stopped = false;
    for (int ping = 0; ping < kStopPings && !stopped; ++ping) {
      stopped = (co_await ping_outcome(manager)).has_value();
      if (!stopped) co_await clock.sleep(kPingPause);
    }
    log::info(syncthing, "update: syncthing {}", stopped ? "stopped" : "still answering after 10 s");
  }
  co_await manager.stop_sidecar_from_task();
  co_await clock.sleep(kStopPause);
}

void updater_before_exit(App& app) {
  if (auto manager = app.state().try_get<syncthing::SyncthingManager>()) manager->stop_sidecar();
  // The shell's own clean-up runs as the process exits (see install_update).
}

Task<std::optional<std::string>> install_update(App& app, UpdateHandle update, PackageBytes package) {
  InstallTurn turn;
  if (!turn.held()) co_return std::string("update: another install is already running");
  const auto context = updater_context(app);
  shell::InstallLayout layout;
  std::optional<StagedVersion> staged;
  std::string failure_text;
  try {
    // Everything that can be checked is, before the engine stops: a refused package stops nothing.
    layout = context->installation();
    staged.emplace(co_await app.runtime().run_blocking(
        [&] { return stage_package(layout, package, update.new_version); }));
  } catch (const std::exception& failure) {
    failure_text = failure.what();
  }
  PackageBytes().swap(package);
  if (!staged) {
    log::warn(log::target::autoupdate, "update: install failed: {}", failure_text);
    co_return failure_text;
  }

  window::write_relaunch_marker(app);
  const auto manager = app.state().try_get<syncthing::SyncthingManager>();
  if (manager) co_await shutdown_for_update(*manager, context->clock);
  log::info(log::target::autoupdate, "update: installing");

  try {
    updater_before_exit(app);
    co_await app.runtime().run_blocking([&] { hand_over(*context, layout, *staged, update.new_version); });
    app.shell().exit(0);
    co_return std::nullopt;
  } catch (const std::exception& failure) {
    failure_text = failure.what();
  }
  staged.reset();
  log::warn(log::target::autoupdate, "update: install failed: {}", failure_text);
  window::remove_relaunch_marker(app);
  if (manager) {
    // Its outcome is neither answered nor logged: the install's failure is what the caller hears of.
    try {
      co_await manager->ensure_running(app.runtime());
    } catch (const std::exception&) {
    }
  }
  co_return failure_text;
}

Task<void> install_pending(App& app) {
  auto pending = take_pending_update(app);
  if (!pending) co_return;
  const auto failure = co_await install_update(app, std::move(pending->update), std::move(pending->package));
  if (failure) log::warn(log::target::autoupdate, "update: install failed: {}", *failure);
}

}  // namespace durnavel::autoupdate
