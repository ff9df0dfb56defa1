#include "ui/action_runner.h"

#include <algorithm>
#include <exception>

#include "platform/error.h"

namespace orvane {
namespace {

// Quick actions finish without a progress window flashing up.
constexpr std::chrono::milliseconds kProgressDelay{400};

}  // namespace

ActionRunner::ActionRunner(GameFolder game, Toolkit& toolkit)
    : cycle_(std::move(game)), toolkit_(toolkit) {}

ActionRunner::~ActionRunner() = default;

void ActionRunner::AddActionControls(ActionControls& controls) {
  controls_.push_back(&controls);
  if (busy_) controls.EnableActionControls(false);
}

void ActionRunner::RemoveActionControls(ActionControls& controls) {
  std::erase(controls_, &controls);
}

bool ActionRunner::Run(std::string_view stage, const std::function<void()>& action) {
  if (busy_) return false;
  Begin(stage);
  struct EndOnExit {
    ActionRunner& runner;
    ~EndOnExit() { runner.End(); }
  } endOnExit{*this};
  try {
    action();
  } catch (const Error& e) {
    ShowMessage(e.what(), kAppTitle, Icon::Critical);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Unexpected failure: ") + e.what(), kAppTitle, Icon::Critical);
  }
  return true;
}

void ActionRunner::Begin(std::string_view stage) {
  busy_ = true;
  progressShown_ = false;
  stage_ = stage;
  started_ = std::chrono::steady_clock::now();
  // A copy: a window may go away while its controls are being disabled.
  for (ActionControls* controls : std::vector(controls_)) controls->EnableActionControls(false);
  toolkit_.ShowBusy(true);
}

void ActionRunner::End() {
  if (progressShown_) toolkit_.HideProgress();
  progressShown_ = false;
  toolkit_.ShowBusy(false);
  busy_ = false;
  for (ActionControls* controls : std::vector(controls_)) controls->EnableActionControls(true);
}

void ActionRunner::ShowProgressWhenSlow() {
  if (!busy_ || progressShown_) return;
  if (std::chrono::steady_clock::now() - started_ < kProgressDelay) return;
  progressShown_ = true;
  toolkit_.ShowProgress(stage_);
}

bool ActionRunner::ConfirmWarning(std::string_view text, std::string_view title) {
  return toolkit_.AskYesNo(std::string(text) + "\r\n\r\nGo on with it?", title);
}

void ActionRunner::SetBeforeMessage(std::function<void()> beforeMessage) {
  beforeMessage_ = std::move(beforeMessage);
}

void ActionRunner::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  if (busy_ && beforeMessage_ && !inBeforeMessage_) {
    // What it does may have a message of its own; that one comes straight.
    inBeforeMessage_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{inBeforeMessage_};
    beforeMessage_();
  }
  // The message must not hide behind the progress window.
  const bool hidden = progressShown_;
  if (hidden) toolkit_.HideProgress();
  toolkit_.ShowMessage(text, title, icon);
  if (hidden && busy_) toolkit_.ShowProgress(stage_);
}

void ActionRunner::PumpEvents() {
  ShowProgressWhenSlow();
  toolkit_.PumpEvents();
}

void ActionRunner::Progress(std::string_view stage) {
  if (!busy_) return;
  stage_ = stage;
  if (progressShown_) {
    toolkit_.ShowProgress(stage_);
  } else {
    ShowProgressWhenSlow();
  }
  // Repaint only: a click now must not start anything.
  toolkit_.Repaint();
}

}  // namespace orvane
