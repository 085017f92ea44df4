#include "shell/event_subscriptions.hpp"

namespace durnavel::shell {

std::uint64_t EventSubscriptions::listen(const std::string& event) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  listeners_[event].insert(id);
  return id;
}

void EventSubscriptions::unlisten(const std::string& event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  found->second.erase(id);
  if (found->second.empty()) listeners_.erase(found);
}

bool EventSubscriptions::has_listener(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return listeners_.find(event) != listeners_.end();
}

void EventSubscriptions::clear() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

}  // namespace durnavel::shell
