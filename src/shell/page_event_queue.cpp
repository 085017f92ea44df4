#include "shell/page_event_queue.hpp"

namespace durnavel::shell {

namespace {

const PageEventQueue::Answer kEmpty{"[]"};

}  // namespace

PageEventQueue::Answer PageEventQueue::take() {
  std::string batch = "[";
  for (std::size_t i = 0; i < queued_.size(); ++i) {
    if (i) batch += ',';
    batch += queued_[i];
  }
  batch += ']';
  queued_.clear();
  return {std::move(batch)};
}

PageEventQueue::RequestOutcome PageEventQueue::request() {
  RequestOutcome outcome;
  if (holding_) outcome.previous = kEmpty;
  holding_ = queued_.empty();
  if (!holding_) outcome.now = take();
  return outcome;
}

std::optional<PageEventQueue::Answer> PageEventQueue::push(std::string record) {
  queued_.push_back(std::move(record));
  if (!holding_) return std::nullopt;
  holding_ = false;
  return take();
}

std::optional<PageEventQueue::Answer> PageEventQueue::reset() {
  queued_.clear();
  if (!holding_) return std::nullopt;
  holding_ = false;
  return kEmpty;
}

std::string page_event_record(std::string_view event, const Json& payload) {
  const Json record{{"event", event}, {"payload", payload}};
  return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace durnavel::shell
