// Pop-up menus built at run time from the toolkit-free menu specifications: each item
// carries the specification's component name (objectName), caption, tag and enabled
// state; a click hands the specification back.
#pragma once

#include <functional>
#include <vector>

#include "app/menu_items.h"

class QMenu;

namespace tessel::gui {

using MenuHandler = std::function<void(const MenuItemSpec&)>;

// Appends the items (and their sub-menus) to `menu`.
void AddMenuItems(QMenu& menu, const std::vector<MenuItemSpec>& items, const MenuHandler& handler);
// Removes and destroys every item of `menu`, first to last.
void ClearMenuItems(QMenu& menu);

}  // namespace tessel::gui
