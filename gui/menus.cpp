// Building pop-up menus from their specifications.
#include "menus.h"

#include <QAction>
#include <QMenu>

namespace tessel::gui {

void AddMenuItems(QMenu& menu, const std::vector<MenuItemSpec>& items, const MenuHandler& handler) {
  for (const MenuItemSpec& spec : items) {
    if (spec.separator) {
      QAction* separator = menu.addSeparator();
      separator->setObjectName(QString::fromStdString(spec.name));
      continue;
    }
    if (!spec.items.empty()) {
      QMenu* sub = menu.addMenu(QString::fromStdString(spec.caption));
      sub->setObjectName(QString::fromStdString(spec.name));
      sub->menuAction()->setObjectName(QString::fromStdString(spec.name));
      sub->setEnabled(spec.enabled);
      AddMenuItems(*sub, spec.items, handler);
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(spec.caption));
    action->setObjectName(QString::fromStdString(spec.name));
    action->setData(spec.tag);
    action->setEnabled(spec.enabled);
    QObject::connect(action, &QAction::triggered, &menu, [handler, spec] { handler(spec); });
  }
}

void ClearMenuItems(QMenu& menu) {
  // clear() deletes the items the menu owns; sub-menus are child widgets of their own.
  menu.clear();
  const QList<QMenu*> subs = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  for (QMenu* sub : subs) delete sub;
}

}  // namespace tessel::gui
