#include "shell/page_event_outbox.hpp"

namespace durnavel::shell {

void PageEventOutbox::push(std::string_view event, const Json& payload) {
  const Json record{{"event", event}, {"payload", payload}};
  // Compact JSON holds no raw line break, so a line is a record.
  buffer_ += record.dump(-1, ' ', false, Json::error_handler_t::replace);
  buffer_ += '\n';
}

void PageEventOutbox::written(std::size_t count) {
  sent_ += count;
  // Records the stream has taken whole are done with.
  const auto last_end = std::string_view(buffer_).substr(0, sent_).rfind('\n');
  if (last_end == std::string_view::npos) return;
  buffer_.erase(0, last_end + 1);
  sent_ -= last_end + 1;
}

void PageEventOutbox::clear() {
  buffer_.clear();
  sent_ = 0;
}

}  // namespace durnavel::shell
