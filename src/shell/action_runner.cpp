/*
 * Carries out one action at a time: Run enters the busy state through Begin, calls the action and
 * leaves through End, showing an exception as a message on the way. Begin notes which registered
 * controls it switched off, so End gives back those and no others. While working, an action
 * reports through Progress and PumpEvents, and both bring up the progress window once 400 ms have
 * passed.
 */
#include "shell/action_runner.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <exception>
#include <string>

#include "platform/error.h"
#include "shell/text_bytes.h"

namespace orvane {
namespace {

// Quick actions finish without a progress window flashing up.
constexpr qint64 kProgressDelayMs = 400;

}  // namespace

ActionRunner::ActionRunner(GameFolder game, QtHost& dialogs)
    : cycle_(std::move(game)), dialogs_(dialogs) {}

ActionRunner::~ActionRunner() = default;

void ActionRunner::AddActionControl(QWidget* control) {
  controls_.emplace_back(control);
  // A control added during an action is disabled at once and noted, so End enables it again. One
  // that was already disabled is not noted and stays disabled.
  if (busy_ && control->isEnabled()) {
    control->setEnabled(false);
    disabled_.emplace_back(control);
  }
}

bool ActionRunner::Run(std::string_view stage, const std::function<void()>& action) {
  if (busy_) return false;
  Begin(stage);
  // A failure is shown while the runner is still busy; control then goes on to End, so the
  // controls and the cursor come back.
  try {
    action();
  } catch (const Error& e) {
    ShowMessage(e.what(), kAppTitle, Icon::Critical);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Unexpected failure: ") + e.what(), kAppTitle, Icon::Critical);
  }
  End();
  return true;
}

void ActionRunner::Begin(std::string_view stage) {
  busy_ = true;
  disabled_.clear();
  for (const auto& control : controls_) {
    if (control && control->isEnabled()) {
      control->setEnabled(false);
      disabled_.push_back(control);
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!progress_) {
    progress_ = std::make_unique<QProgressDialog>();
    progress_->setObjectName("progress");
    progress_->setWindowTitle(QString::fromLatin1(kAppTitle.data(), kAppTitle.size()));
    progress_->setCancelButton(nullptr);
    progress_->setRange(0, 0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    // QProgressDialog would otherwise show itself by its own timer, even for a quick action.
    progress_->setMinimumDuration(INT_MAX);
    progress_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    progress_->setMinimumWidth(360);
  }
  progress_->hide();
  progress_->setLabelText(DisplayText(stage));
  elapsed_.start();
}

void ActionRunner::End() {
  if (progress_) progress_->hide();
  QApplication::restoreOverrideCursor();
  for (const auto& control : disabled_) {
    if (control) control->setEnabled(true);
  }
  disabled_.clear();
  busy_ = false;
}

void ActionRunner::ShowProgressWhenSlow() {
  if (!busy_ || !progress_ || progress_->isVisible()) return;
  if (elapsed_.elapsed() < kProgressDelayMs) return;
  progress_->show();
  progress_->raise();
}

void ActionRunner::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  const bool wasVisible = progress_ && progress_->isVisible();
  if (wasVisible) progress_->hide();
  // Override cursors stack: the arrow covers the wait cursor while the message is up, and the
  // restore below uncovers it.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  dialogs_.ShowMessage(text, title, icon);
  QApplication::restoreOverrideCursor();
  if (wasVisible && busy_) progress_->show();
}

void ActionRunner::PumpEvents() {
  ShowProgressWhenSlow();
  dialogs_.PumpEvents();
}

void ActionRunner::Progress(std::string_view stage) {
  if (!busy_ || !progress_) return;
  progress_->setLabelText(DisplayText(stage));
  ShowProgressWhenSlow();
  // Repaint only: a click now must not start anything.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orvane
