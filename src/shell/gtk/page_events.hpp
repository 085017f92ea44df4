#pragma once
// Events to the page, over a held reply: the page's bridge keeps one script message pending on the events
// handler, and each answer carries the events queued since the last one. Nothing is evaluated in the page,
// so an event costs no JavaScript context of its own on either side.
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/page_event_queue.hpp"
#include "shell/shell.hpp"

namespace durnavel::gtk {

class PageEvents {
 public:
  // `from_own_page` says whether the view shows the application's own page now; no other page gets events.
  explicit PageEvents(std::function<bool()> from_own_page);
  ~PageEvents();
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;

  // Listens for the page's requests in `content`. UI thread, once; this outlives `content`.
  void attach(WebKitUserContentManager* content);

  // Sends `event` with `payload` to the page. Text that is not valid UTF-8 is repaired. UI thread.
  void emit(std::string_view event, const shell::Json& payload);

  // The page is being loaded anew: what was queued for the old one is dropped. UI thread.
  void page_reloaded();

 private:
  void on_request(JSCValue* value, WebKitScriptMessageReply* reply);
  void answer_held(const std::optional<shell::PageEventQueue::Answer>& answer);

  std::function<bool()> from_own_page_;
  shell::PageEventQueue queue_;
  // The pending request and the context its answer is made in, held while the queue holds the request.
  WebKitScriptMessageReply* held_reply_ = nullptr;
  JSCContext* held_context_ = nullptr;
};

}  // namespace durnavel::gtk
