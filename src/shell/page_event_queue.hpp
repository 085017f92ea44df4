#pragma once
// The events on their way to the page. The page keeps one request for events pending at a time; the native
// side answers it with every event queued so far, as one batch, and the page asks again at once. Events that
// come while no request is pending wait here, in order, for the next one.
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace durnavel::shell {

class PageEventQueue {
 public:
  // What to do with the request pending before this step, or with the one just made.
  struct Answer {
    std::string batch;  // a JSON array of {"event", "payload"} records
  };

  // The page asks for events. Answers at once when some are queued; otherwise the request is held (no
  // answer). A request still held from before is answered with an empty batch first: its page is gone.
  struct RequestOutcome {
    std::optional<Answer> previous;  // for the request held before
    std::optional<Answer> now;       // for this request
  };
  RequestOutcome request();

  // An event for the page, `record` being its JSON record. Answers the held request, if there is one.
  std::optional<Answer> push(std::string record);

  // The page was loaded anew: queued events are dropped, a held request gets an empty batch.
  std::optional<Answer> reset();

  bool holding() const { return holding_; }
  std::size_t queued() const { return queued_.size(); }

 private:
  Answer take();

  std::vector<std::string> queued_;
  bool holding_ = false;
};

// The JSON record of one event as the page receives it; text that is not valid UTF-8 is repaired.
std::string page_event_record(std::string_view event, const Json& payload);

}  // namespace durnavel::shell
