#pragma once
// The update that has been downloaded and verified but not installed yet: at most one, behind one lock.
// Its bytes are moved in and out, never copied; nothing of it is written to disk.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "dispatch/app.hpp"

namespace durnavel::autoupdate {

// What a check found: the version running now and the newer one (log lines print both).
struct UpdateHandle {
  std::string current_version;
  std::string new_version;
};

using PackageBytes = std::vector<unsigned char>;

struct ReadyUpdate {
  UpdateHandle update;
  PackageBytes package;
};

class PendingUpdateSlot {
 public:
  explicit PendingUpdateSlot(Clock clock = {}) : clock_(std::move(clock)) {}
  PendingUpdateSlot(const PendingUpdateSlot&) = delete;
  PendingUpdateSlot& operator=(const PendingUpdateSlot&) = delete;

  // Holds `ready` from now on; an update held before is dropped.
  void store(ReadyUpdate ready);
  bool holds() const;
  // Time since the held update was stored (never negative); nullopt when empty.
  std::optional<Clock::Monotonic::duration> age() const;
  // The held update, moved out; the slot is left empty. Of callers racing, exactly one gets it.
  std::optional<ReadyUpdate> take();

 private:
  struct Pending {
    ReadyUpdate ready;
    Clock::Monotonic::time_point ready_at;
  };
  const Clock clock_;
  mutable std::mutex mutex_;  // held only to test, move or read the instant
  std::optional<Pending> held_;
};

// The same through the application's registry; a slot not registered loses what is stored and answers
// false or nullopt.
void store_pending_update(App& app, UpdateHandle update, PackageBytes package);
bool has_pending_update(App& app);
std::optional<Clock::Monotonic::duration> pending_update_age(App& app);
std::optional<ReadyUpdate> take_pending_update(App& app);

}  // namespace durnavel::autoupdate
