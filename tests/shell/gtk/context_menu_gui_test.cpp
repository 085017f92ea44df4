// The right-click menu of the page: nothing of a browser's menu stays, and a text field keeps its editing
// entries alone. (The window test right-clicks the real window.)
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "shell/gtk/context_menu.hpp"

namespace durnavel::gtk {
namespace {

// WebKit's menu as it comes for a text field, with a browser's entries among the editing ones.
WebKitContextMenu* full_menu() {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (const auto action :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS})
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  return menu;
}

std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next)
    actions.push_back(
        webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(node->data)));
  return actions;
}

WebKitHitTestResult* hit(guint context) {
  return WEBKIT_HIT_TEST_RESULT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", context, nullptr));
}

TEST(ContextMenu, ATextFieldKeepsItsEditingEntriesAlone) {
  WebKitContextMenu* menu = full_menu();
  WebKitHitTestResult* field =
      hit(WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE);
  EXPECT_TRUE(trim_context_menu(menu, field));
  EXPECT_EQ(actions_of(menu),
            (std::vector{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                         WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                         WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
  g_object_unref(field);
  g_object_unref(menu);
}

TEST(ContextMenu, AnywhereElseNoMenuIsShown) {
  for (const guint context :
       {guint(WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT),
        guint(WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK),
        guint(WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION)}) {
    WebKitContextMenu* menu = full_menu();
    WebKitHitTestResult* elsewhere = hit(context);
    EXPECT_FALSE(trim_context_menu(menu, elsewhere)) << context;
    EXPECT_EQ(webkit_context_menu_get_n_items(menu), 0u) << context;
    g_object_unref(elsewhere);
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace durnavel::gtk

int main(int argc, char** argv) {
  gtk_init_check(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
