#pragma once
// The events on their way to the page, as the bytes of its event stream: one JSON record a line. Events
// wait here, in order, until the stream takes them. A stream that breaks off mid-record costs nothing: the
// record goes again, whole, on the page's next stream.
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace durnavel::shell {

class PageEventOutbox {
 public:
  // Queues `event` with `payload`. Text that is not valid UTF-8 is repaired.
  void push(std::string_view event, const Json& payload);

  // The bytes to write next; empty when everything went out.
  std::string_view pending() const { return std::string_view(buffer_).substr(sent_); }
  // `count` bytes of `pending()` went out.
  void written(std::size_t count);
  // The stream broke off: what it had not taken whole waits for the next one.
  void stream_lost() { sent_ = 0; }
  // The page was loaded anew: nothing queued for the old one is sent.
  void clear();

 private:
  std::string buffer_;    // whole records from the first one the stream has not taken whole
  std::size_t sent_ = 0;  // bytes of `buffer_` the current stream has taken
};

}  // namespace durnavel::shell
