// The about box (TPelBorAboutBoxForm) over the toolkit-free AboutBox.
#pragma once

#include <QDialog>

#include "dialogs/about_box.h"

namespace tessel::gui {

class TPelBorAboutBoxForm final : public QDialog {
 public:
  TPelBorAboutBoxForm(AboutBox& box, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AboutBox& box_;
};

// Shows the about box modally; its log viewer ends when it closes.
void ShowAbout(ProcessStarter& starter, Operator& op, const std::string& program_directory,
               const std::string& product_name, const std::string& version,
               const std::string& program_name, const std::string& log_directory,
               const std::string& comments, QWidget* parent);

}  // namespace tessel::gui
