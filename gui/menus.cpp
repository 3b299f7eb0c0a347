// Building pop-up menus from their item lists.
#include "menus.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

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

namespace {

// The event filter behind AttachPopupMenu.
class PopupMenuArea final : public QObject {
 public:
  PopupMenuArea(QWidget& area, std::function<QMenu&()> build)
      : QObject(&area), area_(area), build_(std::move(build)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ContextMenu) {
      const auto* menu_event = static_cast<QContextMenuEvent*>(event);
      // A keyboard's menu event follows the key some platforms have already handed to
      // KeyPress below: the menu is open by then.
      if (menu_event->reason() != QContextMenuEvent::Keyboard)
        build_().exec(menu_event->globalPos());
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Menu ||
          (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        build_().exec(area_.mapToGlobal(QPoint(area_.width() / 4, area_.height() / 4)));
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& area_;
  std::function<QMenu&()> build_;
};

}  // namespace

void AttachPopupMenu(QWidget& area, std::function<QMenu&()> build) {
  // Children without a menu of their own pass the request on to their parents.
  for (QWidget* child : area.findChildren<QWidget*>()) {
    child->setContextMenuPolicy(Qt::NoContextMenu);
  }
  area.setContextMenuPolicy(Qt::DefaultContextMenu);
  // Reachable with Tab, so that the menu keys have somewhere to go.
  if (area.focusPolicy() == Qt::NoFocus) area.setFocusPolicy(Qt::TabFocus);
  area.installEventFilter(new PopupMenuArea(area, std::move(build)));
}

}  // namespace tessel::gui
