#pragma once
// The window is an application, not a browser: a right-click shows no browser menu (Back, Forward, Stop,
// Reload: a reload loses what was typed). Text fields keep their editing menu.
#include <webkit2/webkit2.h>

namespace durnavel::gtk {

// Whether the editing menu of a text field keeps this entry of WebKit's menu.
bool kept_in_text_field_menu(WebKitContextMenuAction action);

// Leaves only the editing entries of `menu` for a text field (`hit` is where the click was), and says
// whether anything remains to show: a menu anywhere else is emptied.
bool trim_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit);

// Shows the trimmed menu on every right-click in `view`, and none where nothing remains.
void keep_menus_to_text_editing(WebKitWebView* view);

}  // namespace durnavel::gtk
