#pragma once
// The page's web context: where WebKit keeps the page's data and cache, and whether a driver may steer it.
#include <webkit2/webkit2.h>

#include <filesystem>

#include "config/app_config.hpp"

namespace durnavel::gtk {

// A new web context whose data and cache live in the application's private state and cache folders (the
// state home is the one above `log_dir`, or the user's data folder when there is no log folder), with what
// an earlier version left in WebKit's default folders moved there first. `automation` lets a WebDriver
// session steer it (test builds). The caller owns the context.
WebKitWebContext* new_web_context(const config::AppConfig& config, const std::filesystem::path& log_dir,
                                  bool automation);

}  // namespace durnavel::gtk
