// Pop-up menus built at run time from the toolkit-free menu specifications: each item
// carries the specification's component name (objectName), caption, tag and enabled
// state; a click hands the specification back.
#pragma once

#include <functional>
#include <vector>

#include "dialogs/menu_items.h"

class QMenu;
class QWidget;

namespace tessel::gui {

using MenuHandler = std::function<void(const MenuItemSpec&)>;

// Appends the items (and their sub-menus) to `menu`.
void AddMenuItems(QMenu& menu, const std::vector<MenuItemSpec>& items, const MenuHandler& handler);
// Removes and destroys every item of `menu`, first to last.
void ClearMenuItems(QMenu& menu);

// Makes `area` a panel with a pop-up menu: a right click anywhere on it, its labels and
// check boxes included (their own menus, such as a selectable label's Copy, give way to
// the panel's), and the Menu key or Shift+F10 while the focus is on it or inside it show
// the menu `build` returns (rebuilt each time). Call once the area's children exist.
void AttachPopupMenu(QWidget& area, std::function<QMenu&()> build);

}  // namespace tessel::gui
