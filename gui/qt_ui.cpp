// Message boxes, prompts, file dialogs, beeps and child processes through Qt.
#include "qt_ui.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>

namespace tessel::gui {

namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// Boxes texts end their lines with CR LF, as the log does; a box shows plain lines.
QString BoxText(const std::string& text) {
  QString shown = Text(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::None:
      return QMessageBox::NoIcon;
    case BoxIcon::Information:
      break;
  }
  return QMessageBox::Information;
}

class QtStartedProcess final : public StartedProcess {
 public:
  explicit QtStartedProcess(std::unique_ptr<QProcess> process) : process_(std::move(process)) {}
  ~QtStartedProcess() override { Terminate(); }
  QtStartedProcess(const QtStartedProcess&) = delete;
  QtStartedProcess& operator=(const QtStartedProcess&) = delete;

  void Terminate() override {
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->terminate();
    if (!process_->waitForFinished(1000)) {
      process_->kill();
      process_->waitForFinished(1000);
    }
  }

 private:
  std::unique_ptr<QProcess> process_;
};

}  // namespace

void QtUserInterface::MessageBox(const std::string& caption, const std::string& text,
                                 BoxIcon icon) {
  QMessageBox box(ToQt(icon), Text(caption), BoxText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

bool QtUserInterface::PromptText(const std::string& caption, const std::string& prompt,
                                 std::string& value) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(Text(caption));
  dialog.setLabelText(Text(prompt));
  dialog.setTextValue(Text(value));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

bool QtUserInterface::OpenFile(const OpenFileRequest& request, std::string& chosen) {
  QFileDialog dialog(QApplication::activeWindow(), Text(request.title),
                     Text(request.initial_directory));
  // Qt takes the patterns from the last parentheses of a filter.
  dialog.setNameFilter(Text(request.filter_description + " (" + request.filter_pattern + ")"));
  dialog.setDefaultSuffix(Text(request.default_extension));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The same dialog on every platform and under the offscreen platform of the tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!request.suggested_name.empty()) dialog.selectFile(Text(request.suggested_name));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return false;
  chosen = files.front().toStdString();
  return true;
}

bool QtUserInterface::OpenFiles(const OpenFileRequest& request,
                                std::vector<std::string>& chosen) {
  QFileDialog dialog(QApplication::activeWindow(), Text(request.title),
                     Text(request.initial_directory));
  dialog.setNameFilter(Text(request.filter_description + " (" + request.filter_pattern + ")"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!request.suggested_name.empty()) dialog.selectFile(Text(request.suggested_name));
  if (dialog.exec() != QDialog::Accepted) return false;
  QStringList files = dialog.selectedFiles();
  // The files of one recording are named in their order: convert them sorted by name.
  files.sort();
  chosen.clear();
  for (const QString& file : files) {
    if (!file.isEmpty()) chosen.push_back(file.toStdString());
  }
  return !chosen.empty();
}

void QtUserInterface::ProcessPendingEvents() {
  QCoreApplication::processEvents();
}

void QtSpeaker::Tone(int /*frequency_hz*/, int duration_ms) {
  const auto now = std::chrono::steady_clock::now();
  if (now >= quiet_until_) QApplication::beep();
  // A pattern's tones and pauses are at most a few hundred milliseconds apart.
  quiet_until_ = now + std::chrono::milliseconds(duration_ms + 300);
}

void QtSpeaker::Pause(int duration_ms) {
  quiet_until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms + 300);
}

std::unique_ptr<StartedProcess> QtProcessStarter::Start(const std::string& program,
                                                        const std::string& argument) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(Text(program));
  process->setArguments({Text(argument)});
  process->setChildProcessModifier([] {
    // The viewer runs at idle priority; a refusal leaves it at ours.
    if (::nice(19) == -1) return;
  });
  process->start();
  if (!process->waitForStarted(3000)) return nullptr;
  return std::make_unique<QtStartedProcess>(std::move(process));
}

std::string ProgramDirectory() {
  return QCoreApplication::applicationDirPath().toStdString();
}

}  // namespace tessel::gui
