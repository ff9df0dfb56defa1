#include "shell/qt/qt_host.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <climits>

#include "shell/qt/text_bytes.h"

namespace orvane::qt {
namespace {

QMessageBox::Icon BoxIcon(Icon icon) {
  switch (icon) {
    case Icon::Critical:
      return QMessageBox::Critical;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QtHost::QtHost() = default;
QtHost::~QtHost() = default;

void QtHost::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  QMessageBox box(BoxIcon(icon), DisplayText(title), DisplayText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  // The busy cursor is not meant for the box.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  QApplication::restoreOverrideCursor();
}

void QtHost::PumpEvents() { QCoreApplication::processEvents(); }

std::string QtHost::AskText(std::string_view prompt, std::string_view title,
                            std::string_view preset) {
  bool accepted = false;
  const QString answer =
      QInputDialog::getText(QApplication::activeWindow(), DisplayText(title), DisplayText(prompt),
                            QLineEdit::Normal, DisplayText(preset), &accepted);
  return accepted ? TypedBytes(answer) : std::string();
}

bool QtHost::AskYesNo(std::string_view question, std::string_view title) {
  return QMessageBox::warning(QApplication::activeWindow(), DisplayText(title),
                              DisplayText(question), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

void QtHost::ShowBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtHost::ShowProgress(std::string_view stage) {
  if (!progress_) {
    progress_ = std::make_unique<QProgressDialog>();
    progress_->setObjectName("progress");
    progress_->setWindowTitle(QString::fromLatin1(kAppTitle.data(), kAppTitle.size()));
    progress_->setCancelButton(nullptr);
    progress_->setRange(0, 0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(INT_MAX);
    progress_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    progress_->setMinimumWidth(360);
  }
  progress_->setLabelText(DisplayText(stage));
  progress_->show();
  progress_->raise();
}

void QtHost::HideProgress() {
  if (progress_) progress_->hide();
}

void QtHost::Repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace orvane::qt
