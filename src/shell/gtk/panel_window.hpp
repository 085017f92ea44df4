#pragma once
// A window of the application's own for a local web panel that asks for a login (the sync engine's): its
// web view answers the login of the panel's origin with the credentials it was given, so nobody types
// them, and it loads nothing from any other origin.
#include <webkit2/webkit2.h>

#include <string>

namespace durnavel::gtk {

// Opens `url` in a new panel window and gives its web view. UI thread. Throws Failure when `url` has no
// http origin.
WebKitWebView* open_panel_window(const std::string& url, const std::string& user,
                                 const std::string& password);

}  // namespace durnavel::gtk
