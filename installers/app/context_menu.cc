/*
 * Trims a WebKit context menu to text-editing items: textAction sorts the stock actions, and
 * keepTextActions removes every other item and makes sure Select All is present.
 */
#include "context_menu.h"

#include <vector>

namespace velmora {
namespace {

bool textAction(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

}  // namespace

void keepTextActions(WebKitContextMenu* menu) {
  // Collected first: removing an item while walking the list would free the node.
  std::vector<WebKitContextMenuItem*> drop;
  bool selectAll = false;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    // Separators are dropped too, so the kept items follow one another with no dividers.
    if (webkit_context_menu_item_is_separator(item) || !textAction(action)) {
      drop.push_back(item);
    } else {
      selectAll = selectAll || action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
    }
  }
  for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
  // Appended after the kept items when the menu lacked it, so a menu holding only Copy ends as
  // Copy, Select All.
  if (!selectAll) {
    webkit_context_menu_append(menu,
                               webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL));
  }
}

}  // namespace velmora
