#pragma once
// The update that has been downloaded and verified but not installed yet: at most one, behind one lock.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace durnavel::autoupdate {

struct UpdateHandle {
  std::string current_version;
  std::string new_version;
};

struct PendingUpdate {
  UpdateHandle update;
  std::vector<unsigned char> package;
  std::chrono::steady_clock::time_point ready_at;
};

class PendingUpdateSlot {
 public:
  void store(PendingUpdate update) {
    std::lock_guard lock(mutex_);
    held_ = std::move(update);
  }
  std::optional<PendingUpdate> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(held_, std::nullopt);
  }
  bool holds() const {
    std::lock_guard lock(mutex_);
    return held_.has_value();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<PendingUpdate> held_;
};

}  // namespace durnavel::autoupdate
