#pragma once
// The page's own URI scheme: the built-in assets served from memory, each with the content security policy,
// the page's event stream, the commands it reads over the scheme, and the scheme registered as secure and
// CORS-enabled.
#include <webkit2/webkit2.h>

#include "config/app_config.hpp"
#include "shell/gtk/page_events.hpp"
#include "shell/gtk/page_reads.hpp"

namespace durnavel::gtk {

// Serves `config`'s assets under its page scheme in `context`, and the event stream of `events` and the
// commands of `reads` to the application's own page. All outlive the context.
void register_page_scheme(WebKitWebContext* context, const config::AppConfig& config, PageEvents& events,
                          PageReads& reads);

}  // namespace durnavel::gtk
