#pragma once
// Events to the page, over one long response: the page's bridge fetches its event stream from the page's
// own scheme and reads it for as long as the page lives; each event is a line of JSON written to it. Nothing
// is evaluated in the page and no script message carries an event, so an event makes no JavaScript context
// on either side of the web view.
#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/page_event_outbox.hpp"
#include "shell/shell.hpp"

namespace durnavel::gtk {

class PageEvents {
 public:
  PageEvents() = default;
  ~PageEvents();
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;

  // The path of the event stream under the page's scheme.
  static constexpr std::string_view kStreamPath = "/events";

  // Answers the page's request for its event stream. A stream still open belonged to a page that is gone
  // (a page keeps one): it ends. UI thread.
  void open_stream(WebKitURISchemeRequest* request);

  // Sends `event` with `payload` to the page; while no stream is open it waits for the next. UI thread.
  void emit(std::string_view event, const shell::Json& payload);

  // The page is being loaded anew: its stream ends and nothing queued for it is sent. UI thread.
  void page_reloaded();

 private:
  void flush();
  void close_stream();

  shell::PageEventOutbox outbox_;
  int stream_fd_ = -1;        // our end of the stream the page reads, or -1
  guint writable_watch_ = 0;  // while the stream is full: resumes the writing once it takes more
};

}  // namespace durnavel::gtk
