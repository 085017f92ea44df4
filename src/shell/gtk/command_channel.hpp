#pragma once
// The page's command channel: a script message with a reply. Each message is decoded into a command call,
// handed on, and answered on the UI thread whichever thread answers it. Only the application's own page
// may call.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/command_call.hpp"
#include "shell/shell.hpp"

namespace durnavel::gtk {

// The answer as the page receives it. Text that is not valid UTF-8 (a failure text quoting an engine's
// bytes, say) is repaired rather than left to make the page wait for ever.
std::string reply_text(bool ok, const shell::Json& value);

class CommandChannel {
 public:
  // `from_own_page` says whether the view shows the application's own page now. `route` takes a call and
  // returns false when no one knows its command; what it throws is the call's failure.
  CommandChannel(std::function<bool()> from_own_page, std::function<bool(shell::CommandCall&)> route);

  // Listens for the page's messages in `content`. UI thread, once; the channel outlives `content`.
  void attach(WebKitUserContentManager* content);

 private:
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply);

  std::function<bool()> from_own_page_;
  std::function<bool(shell::CommandCall&)> route_;
};

}  // namespace durnavel::gtk
