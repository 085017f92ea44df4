#pragma once
// Events to the page: each becomes a DOM event the page's listeners receive.
#include <webkit2/webkit2.h>

#include <string>

#include "shell/shell.hpp"

namespace durnavel::gtk {

// Dispatches `event` with `payload` in the page. Text that is not valid UTF-8 is repaired. UI thread.
void dispatch_to_page(WebKitWebView* view, const std::string& event, const shell::Json& payload);

}  // namespace durnavel::gtk
