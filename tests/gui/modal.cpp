// Polling for modal dialogs.
#include "modal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

namespace tessel::test {

namespace {

// The armed polls; kept until the fixture ends so a poll whose answer opens nested
// dialogs is never destroyed while its answer runs.
std::vector<std::unique_ptr<QTimer>>& Timers() {
  static std::vector<std::unique_ptr<QTimer>> timers;
  return timers;
}
bool g_timed_out = false;

// Closes every visible dialog, innermost first, so the blocked exec() calls return.
void CloseAllDialogs() {
  for (int round = 0; round < 20; ++round) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (auto* dialog = dynamic_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    QApplication::processEvents();
  }
}

}  // namespace

void WhenReady(const std::string& what, std::function<bool()> ready, std::function<void()> action,
               int timeout_ms, int interval_ms) {
  auto timer = std::make_unique<QTimer>();
  QTimer* raw = timer.get();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  QObject::connect(raw, &QTimer::timeout, raw, [raw, what, ready, action, deadline] {
    if (ready()) {
      raw->stop();
      action();
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      raw->stop();
      g_timed_out = true;
      ADD_FAILURE() << "timed out waiting for " << what;
      CloseAllDialogs();
    }
  });
  raw->start(interval_ms);
  Timers().push_back(std::move(timer));
}

void AnswerPrompt(const std::string& text) {
  WhenModal<QInputDialog>([text](QInputDialog& dialog) {
    dialog.setTextValue(QString::fromStdString(text));
    dialog.accept();
  });
}

void AnswerFileDialog(const std::string& path) {
  WhenModal<QFileDialog>([path](QFileDialog& dialog) {
    // Typed into the name field as a person would (selectFile of a name that does not
    // exist yet loses to the suggested name the dialog was opened with).
    const QFileInfo chosen(QString::fromStdString(path));
    dialog.setDirectory(chosen.absolutePath());
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      edit->setText(chosen.fileName());
    } else {
      dialog.selectFile(chosen.absoluteFilePath());
    }
    // QFileDialog::accept is protected; through QDialog it still runs the file dialog's.
    static_cast<QDialog&>(dialog).accept();
  });
}

void WhenPopup(std::function<void(QMenu&)> answer, int timeout_ms) {
  WhenReady(
      "a pop-up menu",
      [] { return dynamic_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
      [answer] {
        if (auto* menu = dynamic_cast<QMenu*>(QApplication::activePopupWidget())) answer(*menu);
      },
      timeout_ms);
}

QMenu* ChooseWithKeys(QMenu& menu, const std::string& name) {
  const auto active = [&menu] {
    return menu.activeAction() == nullptr ? std::string()
                                          : menu.activeAction()->objectName().toStdString();
  };
  for (int presses = 0; active() != name && presses <= menu.actions().size(); ++presses) {
    QTest::keyClick(&menu, Qt::Key_Down);
  }
  if (active() != name) {
    ADD_FAILURE() << "no item " << name << " in " << menu.objectName().toStdString();
    return nullptr;
  }
  const bool sub_menu = menu.activeAction()->menu() != nullptr;
  QTest::keyClick(&menu, sub_menu ? Qt::Key_Right : Qt::Key_Return);
  return dynamic_cast<QMenu*>(QApplication::activePopupWidget());
}

void RightClick(QWidget& widget, QPoint at) {
  if (at == QPoint(-1, -1)) at = widget.rect().center();
  QWidget* top = widget.window();
  QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, widget.mapTo(top, at));
}

BoxCollector::BoxCollector() : timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
    if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      texts_.push_back(box->text().toStdString());
      box->accept();
    }
  });
  timer_->start(10);
}

BoxCollector::~BoxCollector() {
  delete timer_;
}

void DisarmAll() {
  for (auto& timer : Timers()) timer->stop();
  Timers().clear();
  g_timed_out = false;
}

bool AnyTimedOut() {
  return g_timed_out;
}

void Screenshot(QWidget& widget, const std::string& name) {
  const QByteArray dir = qgetenv("TESSEL_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  QApplication::processEvents();
  const QString path = QString::fromLocal8Bit(dir) + QStringLiteral("/") +
                       QString::fromStdString(name) + QStringLiteral(".png");
  EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

}  // namespace tessel::test
