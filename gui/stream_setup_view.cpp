// The stream setup dialog and the PCM stream info page.
#include "stream_setup_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "menus.h"

namespace tessel::gui {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A panel of caption/value rows, named after the page's labels; the values are kept in
// `values` by component name.
QGroupBox* MakePanel(std::string_view caption, std::string_view hint, const char* name,
                     const std::vector<PageLabel>& labels, std::map<std::string, QLabel*>& values,
                     QWidget* parent) {
  auto* panel = new QGroupBox(Text(caption), parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setToolTip(Text(hint));
  auto* grid = new QGridLayout(panel);
  grid->setHorizontalSpacing(12);
  int row = 0;
  for (const PageLabel& label : labels) {
    auto* caption_label = new QLabel(QString::fromStdString(label.caption), panel);
    auto* value = new QLabel(panel);
    value->setObjectName(QString::fromStdString(label.name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setFrameShape(QFrame::StyledPanel);
    // Values are fixed-width texts with leading blanks: keep them aligned.
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    value->setFont(mono);
    grid->addWidget(caption_label, row, 0);
    grid->addWidget(value, row, 1);
    values[label.name] = value;
    ++row;
  }
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(row + 1, 1);
  return panel;
}

}  // namespace

TPcmStreamInfoMmiForm::TPcmStreamInfoMmiForm(PcmStreamInfoPage& page, QWidget* parent)
    : QWidget(parent), page_(page) {
  setObjectName(QStringLiteral("PcmStreamInfoMmiForm%1").arg(page.stream() + 1));
  auto* layout = new QVBoxLayout(this);
  channel_info_ = new QLabel(this);
  channel_info_->setObjectName(QStringLiteral("PanelChannelInfo"));
  channel_info_->setFrameShape(QFrame::Panel);
  channel_info_->setFrameShadow(QFrame::Sunken);
  QFont bold = channel_info_->font();
  bold.setBold(true);
  channel_info_->setFont(bold);
  layout->addWidget(channel_info_);

  auto* panels = new QHBoxLayout;
  layout->addLayout(panels, 1);
  QGroupBox* decom =
      MakePanel(PcmStreamInfoPage::kDecomPanelCaption, PcmStreamInfoPage::kDecomPanelHint,
                "PanelDecomSetup", page_.DecomLabels(), values_, this);
  gmode_ = new QCheckBox(Text(PcmStreamInfoPage::kGModeCaption), decom);
  gmode_->setObjectName(QStringLiteral("CheckBoxSkipFsp"));
  gmode_->setToolTip(Text(PcmStreamInfoPage::kGModeHint));
  auto* decom_grid = static_cast<QGridLayout*>(decom->layout());
  decom_grid->addWidget(gmode_, decom_grid->rowCount(), 0, 1, 2);
  QGroupBox* pdbase =
      MakePanel(PcmStreamInfoPage::kPdbasePanelCaption, PcmStreamInfoPage::kPdbasePanelHint,
                "PanelPdbaseSetup", page_.PdbaseLabels(), values_, this);
  panels->addWidget(decom, 1);
  panels->addWidget(pdbase, 1);

  decom_menu_ = new QMenu(this);
  decom_menu_->setObjectName(QStringLiteral("PopupMenuDecomSetup"));
  pdbase_menu_ = new QMenu(this);
  pdbase_menu_->setObjectName(QStringLiteral("MenuPdbaseSetup"));
  // Anywhere on a panel, its value labels included, shows the panel's commands.
  AttachPopupMenu(*decom, [this]() -> QMenu& { return PopupMenuDecomSetup(); });
  AttachPopupMenu(*pdbase, [this]() -> QMenu& { return MenuPdbaseSetup(); });
  connect(gmode_, &QCheckBox::toggled, this, [this](bool checked) {
    // The check box's own refresh is not a click.
    if (refreshing_) return;
    page_.SetGMode(checked);
    RefreshView();
  });
  RefreshView();
}

QMenu& TPcmStreamInfoMmiForm::PopupMenuDecomSetup() {
  ClearMenuItems(*decom_menu_);
  AddMenuItems(*decom_menu_, PcmStreamInfoPage::DecomSetupMenu(),
               [this](const MenuItemSpec& item) { RunItem(item); });
  return *decom_menu_;
}

QMenu& TPcmStreamInfoMmiForm::MenuPdbaseSetup() {
  ClearMenuItems(*pdbase_menu_);
  AddMenuItems(*pdbase_menu_, PcmStreamInfoPage::PdbaseSetupMenu(),
               [this](const MenuItemSpec& item) { RunItem(item); });
  return *pdbase_menu_;
}

void TPcmStreamInfoMmiForm::RunItem(const MenuItemSpec& item) {
  page_.RunMenuItem(item);
  RefreshView();
}

void TPcmStreamInfoMmiForm::RefreshView() {
  if (refreshing_) return;
  refreshing_ = true;
  channel_info_->setText(QString::fromStdString(page_.ChannelInfoText()));
  for (const auto* labels : {&page_.DecomLabels(), &page_.PdbaseLabels()}) {
    for (const PageLabel& label : *labels) {
      const auto found = values_.find(label.name);
      if (found != values_.end()) found->second->setText(QString::fromStdString(label.value));
    }
  }
  gmode_->setChecked(page_.GModeChecked());
  refreshing_ = false;
}

TStreamSetupDlg::TStreamSetupDlg(StreamSetupDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog) {
  setObjectName(QStringLiteral("StreamSetupDlg"));
  setWindowTitle(Text(StreamSetupDialog::kCaption));
  auto* layout = new QVBoxLayout(this);

  auto* file_row = new QHBoxLayout;
  file_row->addWidget(new QLabel(Text(StreamSetupDialog::kFilenameCaption), this));
  file_label_ = new QLabel(QString::fromStdString(dialog_.FileLabel()), this);
  file_label_->setObjectName(QStringLiteral("LabelCh10Filename"));
  QFont bold = file_label_->font();
  bold.setBold(true);
  file_label_->setFont(bold);
  file_row->addWidget(file_label_);
  file_row->addStretch(1);
  layout->addLayout(file_row);
  layout->addWidget(new QLabel(Text(StreamSetupDialog::kHelpText), this));
  auto* heading = new QLabel(Text(StreamSetupDialog::kHeading), this);
  heading->setFont(bold);
  heading->setAlignment(Qt::AlignHCenter);
  layout->addWidget(heading);

  layout->addLayout(WindowRow());

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("PageControlPcmInfo"));
  // Only the tabs of chosen streams exist.
  for (int tab = 0; tab < dialog_.num_streams(); ++tab) {
    PcmStreamInfoPage* page = dialog_.page(tab);
    if (page == nullptr) continue;
    auto* view = new TPcmStreamInfoMmiForm(*page, tabs_);
    tabs_->addTab(view, QString::fromStdString(StreamSetupDialog::TabCaption(tab)));
  }
  layout->addWidget(tabs_, 1);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
    if (!shown_ || tab < 0) return;
    dialog_.ChangeTab(tab);
    file_label_->setText(QString::fromStdString(dialog_.FileLabel()));
    if (TPcmStreamInfoMmiForm* view = PageView(tab)) view->RefreshView();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* accept = new QPushButton(Text(StreamSetupDialog::kAcceptCaption), this);
  accept->setObjectName(QStringLiteral("OKBtn"));
  auto* cancel = new QPushButton(Text(StreamSetupDialog::kCancelCaption), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(accept);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(accept, &QPushButton::clicked, this, [this] {
    dialog_.Accept();
    this->accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    dialog_.Cancel();
    this->reject();
  });
  // The close box closes without Cancel: it counts as Accept.
}

QGridLayout* TStreamSetupDlg::WindowRow() {
  TimeWindowFields& window = dialog_.window();
  auto* grid = new QGridLayout;
  const auto field = [this, grid](std::string_view caption, const std::string& text,
                                  const char* name, int column) {
    grid->addWidget(new QLabel(Text(caption), this), 0, column);
    auto* edit = new QLineEdit(QString::fromStdString(text), this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(Text(TimeWindowFields::kHint));
    grid->addWidget(edit, 0, column + 1);
    return edit;
  };
  QLineEdit* from = field(TimeWindowFields::kFromCaption, window.from_text(), "EditWindowFrom", 0);
  QLineEdit* to = field(TimeWindowFields::kToCaption, window.to_text(), "EditWindowTo", 2);
  connect(from, &QLineEdit::textEdited, this,
          [this](const QString& text) { dialog_.window().SetFrom(text.toStdString()); });
  connect(to, &QLineEdit::textEdited, this,
          [this](const QString& text) { dialog_.window().SetTo(text.toStdString()); });
  const auto shown = [this, grid](std::string_view caption, const std::string& text,
                                  const char* name, int column) {
    grid->addWidget(new QLabel(Text(caption), this), 1, column);
    auto* value = new QLabel(QString::fromStdString(text), this);
    value->setObjectName(QString::fromLatin1(name));
    grid->addWidget(value, 1, column + 1);
  };
  shown(TimeWindowFields::kFirstCaption, window.first_time_text(), "LabelFirstIrigTime", 0);
  shown(TimeWindowFields::kLastCaption, window.last_time_text(), "LabelLastIrigTime", 2);
  return grid;
}

TPcmStreamInfoMmiForm* TStreamSetupDlg::PageView(int tab) {
  return dynamic_cast<TPcmStreamInfoMmiForm*>(tabs_->widget(tab));
}

void TStreamSetupDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // The first page's first show may warn with a box: let the dialog appear first.
  QTimer::singleShot(0, this, [this] {
    dialog_.Shown();
    if (TPcmStreamInfoMmiForm* view = PageView(tabs_->currentIndex())) view->RefreshView();
  });
}

}  // namespace tessel::gui
