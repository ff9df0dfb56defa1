/*
 * Builds the sorter window from kFrmCharLayout and passes its events to the orvane::FrmChar in
 * logic_, with ShowItems and EnableActionControls as the way back. The constructor makes the
 * widgets first, then the logic, which is handed this window as its view, and connects the signals
 * last, because the slots use the logic.
 */
#include "shell/qt/frm_char.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "shell/qt/geometry.h"
#include "shell/qt/text_bytes.h"
#include "ui/layout.h"

namespace orvane::qt {
namespace {

constexpr const WindowLayout& kLayout = kFrmCharLayout;

QLabel* AddLabel(QWidget* parent, std::string_view name, int dpi) {
  auto* label = new QLabel(ControlText(kLayout, name), parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(label, kLayout, name, dpi);
  return label;
}

}  // namespace

FrmChar::FrmChar(ActionRunner& runner, QWidget* parent) : QWidget(parent, Qt::Window) {
  // Closing also destroys the window, so it has to be created with new, and holders need a pointer
  // that notices its end.
  setAttribute(Qt::WA_DeleteOnClose);
  const int dpi = FittingLayoutDpi(kLayout);
  layoutDpi_ = dpi;
  SetUpWindow(this, kLayout, dpi);

  AddLabel(this, "Label1", dpi)->setWordWrap(true);
  AddLabel(this, "Label2", dpi);
  lstChar_ = new QListWidget(this);
  Place(lstChar_, kLayout, "lstChar", dpi);
  cmdLoad_ = new QPushButton(ControlText(kLayout, "cmdLoad"), this);
  Place(cmdLoad_, kLayout, "cmdLoad", dpi);
  cmdSave_ = new QPushButton(ControlText(kLayout, "cmdSave"), this);
  Place(cmdSave_, kLayout, "cmdSave", dpi);

  logic_ = std::make_unique<orvane::FrmChar>(runner, *this);

  connect(lstChar_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Styles that open items on a single click report the same click as an activation.
    if (!lstChar_->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr,
                                      lstChar_)) {
      logic_->EditItem(lstChar_->row(item));
    }
  });
  // Enter and double clicks arrive here, and on single-click styles the plain click too. The test
  // in the slot above keeps such a click from running EditItem twice.
  connect(lstChar_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { logic_->EditItem(lstChar_->row(item)); });
  connect(cmdLoad_, &QPushButton::clicked, this, [this] { logic_->Load(); });
  connect(cmdSave_, &QPushButton::clicked, this, [this] { logic_->SaveList(); });
}

// The logic was given this window as its view, so it goes while the child widgets still exist;
// QWidget's destructor deletes those later.
FrmChar::~FrmChar() { logic_.reset(); }

void FrmChar::ShowItems(const std::vector<std::string>& items) {
  // Replaces the old rows, so that row i is items[i], the index EditItem is given.
  lstChar_->clear();
  for (const auto& item : items) lstChar_->addItem(DisplayText(item));
}

void FrmChar::EnableActionControls(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(lstChar_), static_cast<QWidget*>(cmdLoad_),
                           static_cast<QWidget*>(cmdSave_)}) {
    control->setEnabled(enabled);
  }
}

void FrmChar::closeEvent(QCloseEvent* event) {
  // A refusal leaves the window open and, since only an accepted close deletes it, alive.
  if (!logic_->QueryClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace orvane::qt
