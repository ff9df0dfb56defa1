/*
 * Puts the host's messages and questions into modal Qt dialogs. Bytes pass through DisplayText on
 * the way in and an answer through TypedBytes on the way out, and both dialogs hold the caller
 * until the person responds.
 */
#include "shell/qt_host.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "shell/text_bytes.h"

namespace orvane {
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

void QtHost::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  QMessageBox box(BoxIcon(icon), DisplayText(title), DisplayText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  // Otherwise Qt guesses the format, and a message containing tags could be shown as rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtHost::PumpEvents() { QCoreApplication::processEvents(); }

std::string QtHost::AskText(std::string_view prompt, std::string_view title,
                            std::string_view preset) {
  bool accepted = false;
  const QString answer =
      QInputDialog::getText(QApplication::activeWindow(), DisplayText(title), DisplayText(prompt),
                            QLineEdit::Normal, DisplayText(preset), &accepted);
  // OK on an empty field also yields "", so a caller cannot tell it from Cancel.
  return accepted ? TypedBytes(answer) : std::string();
}

}  // namespace orvane
