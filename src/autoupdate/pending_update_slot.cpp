#include "autoupdate/pending_update_slot.hpp"

namespace durnavel::autoupdate {

void PendingUpdateSlot::store(ReadyUpdate ready) {
  Pending pending{std::move(ready), clock_.monotonic()};
  std::optional<Pending> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(held_, std::move(pending));
  }
  // The replaced update's bytes are freed here, outside the lock.
}

bool PendingUpdateSlot::holds() const {
  std::lock_guard lock(mutex_);
  return held_.has_value();
}

std::optional<Clock::Monotonic::duration> PendingUpdateSlot::age() const {
  const auto now = clock_.monotonic();
  std::lock_guard lock(mutex_);
  if (!held_) return std::nullopt;
  return now > held_->ready_at ? now - held_->ready_at : Clock::Monotonic::duration::zero();
}

std::optional<ReadyUpdate> PendingUpdateSlot::take() {
  std::optional<Pending> taken;
  {
    std::lock_guard lock(mutex_);
    taken = std::exchange(held_, std::nullopt);
  }
  if (!taken) return std::nullopt;
  return std::move(taken->ready);
}

void store_pending_update(App& app, UpdateHandle update, PackageBytes package) {
  if (auto slot = app.state().try_get<PendingUpdateSlot>())
    slot->store({std::move(update), std::move(package)});
}

bool has_pending_update(App& app) {
  auto slot = app.state().try_get<PendingUpdateSlot>();
  return slot && slot->holds();
}

std::optional<Clock::Monotonic::duration> pending_update_age(App& app) {
  auto slot = app.state().try_get<PendingUpdateSlot>();
  return slot ? slot->age() : std::nullopt;
}

std::optional<ReadyUpdate> take_pending_update(App& app) {
  auto slot = app.state().try_get<PendingUpdateSlot>();
  return slot ? slot->take() : std::nullopt;
}

}  // namespace durnavel::autoupdate
