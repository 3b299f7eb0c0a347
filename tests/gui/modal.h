// Driving modal dialogs from a test. exec() blocks, so what answers a dialog must be
// armed before the action that opens it: a timer polls every 10 ms for the condition
// (for example "the active modal widget is a QInputDialog") and runs the answer once;
// the answer to one dialog arms the answer to the next. When the condition does not
// come within the timeout the test fails and every open dialog is closed, so a missing
// dialog never hangs the run.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace tessel::test {

// Runs `action` once `ready` holds, checked every `interval_ms` from the event loop (0:
// at every pass of the event loop, such as every processEvents of a running loop).
void WhenReady(const std::string& what, std::function<bool()> ready, std::function<void()> action,
               int timeout_ms = 30000, int interval_ms = 10);

// Runs `answer` on the active modal widget once it is a T (checked every `interval_ms`,
// as in WhenReady).
template <typename T>
void WhenModal(std::function<void(T&)> answer, int timeout_ms = 30000, int interval_ms = 10) {
  WhenReady(
      typeid(T).name(),
      [] { return dynamic_cast<T*>(QApplication::activeModalWidget()) != nullptr; },
      [answer] {
        if (T* widget = dynamic_cast<T*>(QApplication::activeModalWidget())) answer(*widget);
      },
      timeout_ms, interval_ms);
}

// Answers the next text prompt (QInputDialog) with `text`.
void AnswerPrompt(const std::string& text);
// Answers the next file dialog with `path`.
void AnswerFileDialog(const std::string& path);

// Runs `answer` on the open pop-up menu once there is one (checked as in WhenReady).
void WhenPopup(std::function<void(QMenu&)> answer, int timeout_ms = 30000);

// Picks the item `name` of the open pop-up `menu` with the keyboard, as a person would:
// Down until it is the active item, then Return, or Right for an item with a sub-menu
// (whose first item is then active). Returns the pop-up open afterwards: the sub-menu
// after Right, none after Return; the test fails when the item is not there.
QMenu* ChooseWithKeys(QMenu& menu, const std::string& name);

// A right click on `widget` at `at` (its centre by default) through the window system,
// as the mouse gives it: the press opens a context menu the way a real one does.
void RightClick(QWidget& widget, QPoint at = QPoint(-1, -1));

// Answers every message box that opens while it lives, keeping their texts in order.
class BoxCollector {
 public:
  BoxCollector();
  ~BoxCollector();
  BoxCollector(const BoxCollector&) = delete;
  BoxCollector& operator=(const BoxCollector&) = delete;
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  QTimer* timer_;
  std::vector<std::string> texts_;
};

// Stops and forgets every armed poll (fixture tear-down).
void DisarmAll();
// True when some armed poll timed out.
bool AnyTimedOut();

// Saves a picture of `widget` as <TESSEL_SCREENSHOT_DIR>/<name>.png when that
// environment variable is set.
void Screenshot(QWidget& widget, const std::string& name);

}  // namespace tessel::test
