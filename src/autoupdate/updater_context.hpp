#pragma once
// What the self-update needs besides the configuration: its clock, the limits of its downloads, where the
// running installation is, and how the new version is started after this process. One per process,
// registered by start_auto_update unless a test registered its own first.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "autoupdate/https_fetch.hpp"
#include "autoupdate/pending_update_slot.hpp"
#include "base/clock.hpp"
#include "dispatch/app.hpp"
#include "shell/install_layout.hpp"

namespace durnavel::autoupdate {

// The largest package the updater accepts, announced or received.
inline constexpr std::uint64_t kMaxPackageBytes = 256ull * 1024 * 1024;
// Time limit of each engine call while the engine is being stopped for an install.
inline constexpr std::chrono::seconds kEngineCallLimit{5};

struct UpdaterContext {
  Clock clock;
  FetchOptions fetch;
  FetchLimits feed_limits{std::chrono::seconds(30), std::chrono::seconds(15), std::chrono::seconds(15),
                          1 << 20, 1};
  // A package that comes slower than 4 KiB/s over a minute is given up, long before the total limit.
  FetchLimits package_limits{std::chrono::seconds(1800), std::chrono::seconds(15), std::chrono::seconds(60),
                             kMaxPackageBytes, 4096};
  // Set while a check runs: one download at a time.
  std::shared_ptr<std::atomic<bool>> download_running = std::make_shared<std::atomic<bool>>(false);
  // Set once the skipped rolled-back version has been logged in this run.
  std::shared_ptr<std::atomic<bool>> rollback_logged = std::make_shared<std::atomic<bool>>(false);
  // One check of the feed (check_and_download): a verified newer version, nullopt, or Failure.
  std::function<Task<std::optional<ReadyUpdate>>(App&)> check;
  // The installation to update, or Failure saying why this build cannot update itself.
  std::function<shell::InstallLayout()> installation;
  // Starts the version `current` names once the process `pid` has ended (rolling back to `previous`).
  std::function<void(const shell::InstallLayout&, const std::string& previous, int pid)> start_new_version;
};

// The product's context: the real clock, the installation this executable runs from.
UpdaterContext product_updater_context();

// The registered context (the product's when none is).
std::shared_ptr<UpdaterContext> updater_context(App& app);

}  // namespace durnavel::autoupdate
