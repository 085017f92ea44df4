#include "shell/gtk/context_menu.hpp"

namespace durnavel::gtk {

bool kept_in_text_field_menu(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

bool trim_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const bool text_field = hit && webkit_hit_test_result_context_is_editable(hit);
  // Removing an item while walking the list would free the node under the walk: collect first.
  GList* removed = nullptr;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (!text_field || !kept_in_text_field_menu(webkit_context_menu_item_get_stock_action(item)))
      removed = g_list_prepend(removed, item);
  }
  for (GList* node = removed; node; node = node->next)
    webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(node->data));
  g_list_free(removed);
  return webkit_context_menu_get_n_items(menu) > 0;
}

void keep_menus_to_text_editing(WebKitWebView* view) {
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer) -> gboolean {
                     // TRUE: handled here, WebKit shows no menu.
                     return trim_context_menu(menu, hit) ? FALSE : TRUE;
                   }),
                   nullptr);
}

}  // namespace durnavel::gtk
