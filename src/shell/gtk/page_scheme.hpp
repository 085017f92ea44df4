#pragma once
// The page's own URI scheme: the built-in assets served from memory, each with the content security policy,
// and the scheme registered as secure and CORS-enabled.
#include <webkit2/webkit2.h>

#include "config/app_config.hpp"

namespace durnavel::gtk {

// Serves `config`'s assets under its page scheme in `context`. `config` outlives the context.
void register_page_scheme(WebKitWebContext* context, const config::AppConfig& config);

}  // namespace durnavel::gtk
