// Building pop-up menus from their item lists.
#include "menus.h"

#include <QAction>
#include <QMenu>

namespace tessel::gui {

void AddMenuItems(QMenu& menu, const std::vector<MenuItemSpec>& items, const MenuHandler& handler) {
  for (const MenuItemSpec& item : items) {
    if (item.separator) {
      QAction* separator = menu.addSeparator();
      separator->setObjectName(QString::fromStdString(item.name));
      continue;
    }
    if (!item.items.empty()) {
      QMenu* sub = menu.addMenu(QString::fromStdString(item.caption));
      sub->setObjectName(QString::fromStdString(item.name));
      sub->menuAction()->setObjectName(QString::fromStdString(item.name));
      sub->setEnabled(item.enabled);
      AddMenuItems(*sub, item.items, handler);
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item.caption));
    action->setObjectName(QString::fromStdString(item.name));
    action->setData(item.tag);
    action->setEnabled(item.enabled);
    QObject::connect(action, &QAction::triggered, &menu, [handler, item] { handler(item); });
  }
}

void ClearMenuItems(QMenu& menu) {
  // clear() deletes the items the menu owns; sub-menus are child widgets of their own.
  menu.clear();
  const QList<QMenu*> subs = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  for (QMenu* sub : subs) delete sub;
}

}  // namespace tessel::gui
