// The about box.
#include "about_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "icon.h"

namespace tessel::gui {

TPelBorAboutBoxForm::TPelBorAboutBoxForm(AboutBox& box, QWidget* parent)
    : QDialog(parent), box_(box) {
  setObjectName(QStringLiteral("PelBorAboutBoxForm"));
  setWindowTitle(QString::fromUtf8(AboutBox::kCaption.data(),
                                   static_cast<qsizetype>(AboutBox::kCaption.size())));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                 Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("ProgramIcon"));
  icon->setPixmap(TesselIcon().pixmap(64, 64));
  head->addWidget(icon);
  auto* names = new QVBoxLayout;
  auto* product = new QLabel(QString::fromStdString(box_.ProductText()), this);
  product->setObjectName(QStringLiteral("ProductName"));
  QFont big = product->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.4);
  product->setFont(big);
  names->addWidget(product);
  auto* version = new QLabel(QString::fromStdString(box_.VersionText()), this);
  version->setObjectName(QStringLiteral("Version"));
  names->addWidget(version);
  head->addLayout(names, 1);
  layout->addLayout(head);
  for (std::string_view line : AboutBox::kIdentificationLines) {
    layout->addWidget(
        new QLabel(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), this));
  }
  auto* location = new QLabel(QString::fromStdString(box_.LocationText()), this);
  location->setObjectName(QStringLiteral("Location"));
  location->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(location);
  auto* comments = new QLabel(QString::fromStdString(box_.CommentsText()), this);
  comments->setObjectName(QStringLiteral("Comments"));
  comments->setVisible(box_.CommentsVisible());
  layout->addWidget(comments);

  auto* buttons = new QHBoxLayout;
  auto* view_logs = new QPushButton(QStringLiteral("View Logs"), this);
  view_logs->setObjectName(QStringLiteral("ButtonViewLogs"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  buttons->addWidget(view_logs);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(view_logs, &QPushButton::clicked, this, [this] {
    box_.ViewLogsClick();
    raise();
    activateWindow();
  });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(this, &QDialog::finished, this, [this] { box_.Closed(); });
}

void TPelBorAboutBoxForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
}

void ShowAbout(ProcessStarter& starter, Operator& op, const std::string& program_directory,
               const std::string& product_name, const std::string& version,
               const std::string& program_name, const std::string& log_directory,
               const std::string& comments, QWidget* parent) {
  AboutBox box(starter, op, program_directory, product_name, version, program_name, log_directory,
               comments);
  TPelBorAboutBoxForm form(box, parent);
  form.exec();
}

}  // namespace tessel::gui
