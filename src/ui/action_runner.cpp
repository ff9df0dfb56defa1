/*
 * Runs one action at a time on a worker thread while the window thread stays inside Run,
 * delivering events and refreshing the progress window until the worker is done. The worker sends
 * its messages and questions to the window thread through OnWindowThread and blocks until they are
 * answered. mutex_ guards what the two threads exchange about an action: the cancel and commit
 * flags and the reported stage. Cancelling and committing exclude each other, since whichever
 * takes the mutex first makes the other return false.
 */
#include "ui/action_runner.h"

#include <algorithm>
#include <condition_variable>
#include <exception>

#include "platform/error.h"

namespace orvane {
namespace {

// Quick actions finish without a progress window flashing up.
constexpr std::chrono::milliseconds kProgressDelay{400};
// How often the window thread looks at the worker when no event comes.
constexpr std::chrono::milliseconds kLookAgain{50};

}  // namespace

ActionRunner::ActionRunner(GameFolder game, Toolkit& toolkit)
    : cycle_(std::move(game)), toolkit_(toolkit), windowThread_(std::this_thread::get_id()) {
  toolkit_.progressCancelled = [this] { Cancel(); };
}

// The callback captures this, so it must be gone before the runner is; the toolkit therefore has
// to outlive the runner.
ActionRunner::~ActionRunner() { toolkit_.progressCancelled = nullptr; }

void ActionRunner::AddActionControls(ActionControls& controls) {
  controls_.push_back(&controls);
  // Controls that join during an action start disabled, and End enables them with the others.
  if (busy_) controls.EnableActionControls(false);
}

void ActionRunner::RemoveActionControls(ActionControls& controls) {
  std::erase(controls_, &controls);
}

bool ActionRunner::OnWorker() const { return std::this_thread::get_id() != windowThread_; }

// False means the action was not started. True means it ran to an end, even a cancelled or failed
// one, whose message has then been shown.
bool ActionRunner::Run(std::string_view stage, const std::function<void()>& action,
                       ActionControls* over) {
  if (busy_ || OnWorker()) return false;
  Begin(stage, over);
  // End runs as Run is left, after any failure message, so the controls stay disabled while that
  // message is open.
  struct EndOnExit {
    ActionRunner& runner;
    ~EndOnExit() { runner.End(); }
  } endOnExit{*this};
  std::exception_ptr failure;
  std::mutex doneMutex;
  bool done = false;
  std::thread worker([&] {
    try {
      action();
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is carried over;
      // failure is read only after join.
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(doneMutex);
      done = true;
    }
    // Wakes the window thread.
    toolkit_.Post([] {});
  });
  worker_ = worker.get_id();
  for (;;) {
    {
      const std::lock_guard lock(doneMutex);
      if (done) break;
    }
    toolkit_.WaitForEvents(kLookAgain);
    // Called on every pass, so the progress window appears once the delay is over even when the
    // action reports nothing.
    UpdateProgress();
  }
  worker.join();
  worker_ = {};
  if (!failure) return true;
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled& e) {
    ShowMessage(e.what(), kAppTitle, Icon::Information);
  } catch (const Error& e) {
    ShowMessage(e.what(), kAppTitle, Icon::Critical);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Unexpected failure: ") + e.what(), kAppTitle, Icon::Critical);
  }
  return true;
}

void ActionRunner::Begin(std::string_view stage, ActionControls* over) {
  busy_ = true;
  progressShown_ = false;
  stage_ = stage;
  {
    const std::lock_guard lock(mutex_);
    cancelled_ = false;
    commitBegun_ = false;
    stageChanged_ = false;
  }
  started_ = std::chrono::steady_clock::now();
  // A copy: a window may go away while its controls are being disabled.
  for (ActionControls* controls : std::vector(controls_)) controls->EnableActionControls(false);
  toolkit_.SetDialogOwner(over);
  toolkit_.ShowBusy(true);
}

void ActionRunner::End() {
  if (progressShown_) toolkit_.HideProgress();
  progressShown_ = false;
  toolkit_.ShowBusy(false);
  toolkit_.SetDialogOwner(nullptr);
  // Cleared before the controls and afterAction_ are called, as Run refuses to start while busy_
  // is set.
  busy_ = false;
  for (ActionControls* controls : std::vector(controls_)) controls->EnableActionControls(true);
  if (afterAction_) afterAction_();
}

// Only sets a flag. The worker stops at its next Progress, which throws Cancelled, or when
// CommitBegins returns false.
bool ActionRunner::Cancel() {
  if (!busy_) return false;
  {
    const std::lock_guard lock(mutex_);
    if (commitBegun_) return false;
    cancelled_ = true;
  }
  UpdateProgress();
  return true;
}

bool ActionRunner::CancelRequested() const {
  const std::lock_guard lock(mutex_);
  return cancelled_;
}

bool ActionRunner::CommitBegun() const {
  const std::lock_guard lock(mutex_);
  return commitBegun_;
}

// The test and the mark share one lock, so no cancel can slip in between. On false the caller must
// not commit.
bool ActionRunner::CommitBegins() {
  {
    const std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    commitBegun_ = true;
    stageChanged_ = true;
  }
  if (OnWorker()) toolkit_.Post([] {});
  return true;
}

void ActionRunner::UpdateProgress() {
  bool cancellable = false;
  {
    const std::lock_guard lock(mutex_);
    if (stageChanged_) stage_ = reportedStage_.empty() ? stage_ : reportedStage_;
    stageChanged_ = false;
    cancellable = !commitBegun_ && !cancelled_;
  }
  if (!busy_) return;
  if (!progressShown_) {
    ShowProgressWhenSlow();
    return;
  }
  toolkit_.ShowProgress(ProgressState{stage_, StageFraction(stage_), cancellable});
}

// Calls UpdateProgress, which calls back here while nothing is shown; setting progressShown_ first
// ends that circle. At 399 ms it returns, at 400 ms the window opens.
void ActionRunner::ShowProgressWhenSlow() {
  if (!busy_ || progressShown_) return;
  if (std::chrono::steady_clock::now() - started_ < kProgressDelay) return;
  progressShown_ = true;
  UpdateProgress();
}

bool ActionRunner::ConfirmWarning(std::string_view text, std::string_view title) {
  bool answer = false;
  OnWindowThread([&] {
    // The question must not hide behind the progress window either.
    const bool hidden = progressShown_;
    if (hidden) toolkit_.HideProgress();
    answer = toolkit_.AskYesNo(std::string(text) + "\r\n\r\nGo on with it?", title);
    if (hidden && busy_) {
      // Shown again as if for the first time; the delay has already passed, so it returns at once.
      progressShown_ = false;
      ShowProgressWhenSlow();
    }
  });
  return answer;
}

void ActionRunner::SetBeforeMessage(std::function<void()> beforeMessage) {
  beforeMessage_ = std::move(beforeMessage);
}

void ActionRunner::SetAfterAction(std::function<void()> afterAction) {
  afterAction_ = std::move(afterAction);
}

// On the window thread the call is made directly, since waiting there for a posted call would
// block the thread that has to run it. From the worker, references to locals stay valid because it
// waits, and an exception is rethrown to the caller.
void ActionRunner::OnWindowThread(const std::function<void()>& call) {
  if (!OnWorker()) {
    call();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneCome;
  bool done = false;
  std::exception_ptr failure;
  toolkit_.Post([&] {
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
    // Under the lock: the waiter may end, and its condition variable with it, as
    // soon as it sees done.
    const std::lock_guard lock(doneMutex);
    done = true;
    doneCome.notify_one();
  });
  std::unique_lock lock(doneMutex);
  // The condition also covers a call that finished before the wait began.
  doneCome.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

void ActionRunner::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  OnWindowThread([&] { ShowMessageHere(text, title, icon); });
}

void ActionRunner::ShowMessageHere(std::string_view text, std::string_view title, Icon icon) {
  if (busy_ && beforeMessage_ && !inBeforeMessage_) {
    // What it does may have a message of its own; that one comes straight.
    inBeforeMessage_ = true;
    struct Done {
      bool& flag;
      // Reset on an exception too, or later messages would skip beforeMessage_.
      ~Done() { flag = false; }
    } done{inBeforeMessage_};
    beforeMessage_();
  }
  // The message must not hide behind the progress window.
  const bool hidden = progressShown_;
  if (hidden) toolkit_.HideProgress();
  toolkit_.ShowMessage(text, title, icon);
  if (hidden && busy_) {
    progressShown_ = false;
    ShowProgressWhenSlow();
  }
}

void ActionRunner::PumpEvents() {
  // The window thread delivers its events by itself while the worker waits for a tool.
  if (OnWorker()) return;
  ShowProgressWhenSlow();
  toolkit_.PumpEvents();
}

void ActionRunner::Progress(std::string_view stage) {
  if (!busy_) return;
  {
    const std::lock_guard lock(mutex_);
    // Throws only on the worker, where Run's handler catches it, and not once the commit has
    // begun.
    if (cancelled_ && !commitBegun_ && OnWorker()) throw Cancelled();
    reportedStage_ = stage;
    stageChanged_ = true;
  }
  if (OnWorker()) {
    toolkit_.Post([] {});
  } else {
    UpdateProgress();
    toolkit_.Repaint();
  }
}

}  // namespace orvane
