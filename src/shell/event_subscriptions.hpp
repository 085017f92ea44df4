#pragma once
// The page's subscriptions to native events, made with the event facility's listen and ended with
// unlisten. An event reaches the page only while it has a subscription. Safe from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace durnavel::shell {

class EventSubscriptions {
 public:
  // A new subscription to `event`; the number ends it.
  std::uint64_t listen(const std::string& event);
  // Ends a subscription; one that is already gone (or never was) is ignored.
  void unlisten(const std::string& event, std::uint64_t id);
  bool has_listener(std::string_view event) const;
  // Every subscription ends (the page was loaded again).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
};

}  // namespace durnavel::shell
