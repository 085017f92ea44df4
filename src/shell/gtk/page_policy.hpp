#pragma once
// Where the page comes from and where it may go: the page's address, the test of "our own page", and the
// navigation policy that keeps the view on it.
#include <webkit2/webkit2.h>

#include <string>

#include "config/app_config.hpp"

namespace durnavel::gtk {

// The address the window loads: the built-in page, or the development server when one is configured.
std::string page_url(const config::AppConfig& config);

// True when `uri` is the application's own page. Null is not.
bool is_own_page(const config::AppConfig& config, const char* uri);

// Navigation stays on the application's own page; new windows and every other address are refused.
// `config` outlives the view.
void keep_on_own_page(WebKitWebView* view, const config::AppConfig& config);

}  // namespace durnavel::gtk
