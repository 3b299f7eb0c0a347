// The Qt side of the core's platform interfaces: message boxes, the text prompt, the
// open-file dialog and pending events (UserInterface), the system beep (Speaker) and
// starting the log viewer (ProcessStarter).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "dialogs/log_viewer.h"
#include "support/clock.h"
#include "support/ui.h"

class QWidget;

namespace tessel::gui {

// Every box, prompt and file dialog is modal to the active window.
class QtUserInterface final : public UserInterface {
 public:
  void MessageBox(const std::string& caption, const std::string& text, BoxIcon icon) override;
  bool PromptText(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
  bool OpenFile(const OpenFileRequest& request, std::string& chosen) override;
  bool OpenFiles(const OpenFileRequest& request, std::vector<std::string>& chosen) override;
  void ProcessPendingEvents() override;
};

// One system beep per tone pattern: tones that follow each other within a pattern's
// length are not beeped again.
class QtSpeaker final : public Speaker {
 public:
  void Tone(int frequency_hz, int duration_ms) override;
  void Pause(int duration_ms) override;

 private:
  std::chrono::steady_clock::time_point quiet_until_{};
};

// Starts programs as child processes at idle priority.
class QtProcessStarter final : public ProcessStarter {
 public:
  std::unique_ptr<StartedProcess> Start(const std::string& program,
                                        const std::string& argument) override;
};

// The directory of the running executable (where tessel-logview is looked for first).
std::string ProgramDirectory();

}  // namespace tessel::gui
