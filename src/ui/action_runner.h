#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/archive_cycle.h"
#include "base/host.h"
#include "ui/toolkit.h"

namespace orvane {

// Runs the person's actions one at a time over the shared work area and is the Host
// the engines talk to. An action runs on a worker thread while the window thread
// goes on painting and handling the windows: the action controls of every window are
// disabled, the cursor shows that the program is busy, a slow action shows what it
// is doing in a progress window with Cancel. The engines' messages and questions are
// shown by the window thread; the worker waits for the answer.
class ActionRunner : public Host {
 public:
  ActionRunner(GameFolder game, Toolkit& toolkit);
  ~ActionRunner() override;
  ActionRunner(const ActionRunner&) = delete;
  ActionRunner& operator=(const ActionRunner&) = delete;

  const GameFolder& Game() const { return cycle_.Game(); }
  ArchiveCycle& Cycle() { return cycle_; }
  Toolkit& Dialogs() { return toolkit_; }
  bool Busy() const { return busy_; }

  // A window's action controls; disabled at once when an action is running.
  void AddActionControls(ActionControls& controls);
  void RemoveActionControls(ActionControls& controls);

  // Runs action on a worker unless one is running already (then false, nothing
  // done), and returns when it has ended; window events are delivered meanwhile. An
  // orvane::Error it throws is shown, and the program goes on. Its messages and its
  // progress window open over the window over (null: the active one).
  bool Run(std::string_view stage, const std::function<void()>& action,
           ActionControls* over = nullptr);

  // The person's Cancel: the running action stops at its next stage, having changed
  // nothing. False, and nothing changes, once its commit has begun or when none runs.
  bool Cancel();
  bool CancelRequested() const;
  // Whether the running action's commit has begun (it can no longer be cancelled).
  bool CommitBegun() const;

  // Called before each message shown while an action runs, so that the windows show
  // what the message speaks of (the lists after an install, before its "Installed!").
  void SetBeforeMessage(std::function<void()> beforeMessage);
  // Called once each action has ended and the controls are enabled again.
  void SetAfterAction(std::function<void()> afterAction);

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  // Asks whether to go on (Yes goes on).
  bool ConfirmWarning(std::string_view text, std::string_view title) override;
  void PumpEvents() override;
  // Throws Cancelled on the worker once the person cancelled, until the commit begins.
  void Progress(std::string_view stage) override;
  bool CommitBegins() override;

 private:
  bool OnWorker() const;
  // Runs call on the window thread and waits for it.
  void OnWindowThread(const std::function<void()>& call);
  void Begin(std::string_view stage, ActionControls* over);
  void End();
  void ShowProgressWhenSlow();
  void UpdateProgress();
  void ShowMessageHere(std::string_view text, std::string_view title, Icon icon);

  ArchiveCycle cycle_;
  Toolkit& toolkit_;
  const std::thread::id windowThread_;
  std::thread::id worker_;
  bool busy_ = false;
  bool progressShown_ = false;
  std::string stage_;
  std::chrono::steady_clock::time_point started_;
  std::vector<ActionControls*> controls_;
  std::function<void()> beforeMessage_;
  std::function<void()> afterAction_;
  bool inBeforeMessage_ = false;

  // Shared with the worker.
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  bool commitBegun_ = false;
  std::string reportedStage_;
  bool stageChanged_ = false;
};

inline constexpr std::string_view kCloseDuringActionQuestion =
    "An action is running.\r\n\r\nCancel it and close the window when it has stopped?";
inline constexpr std::string_view kCloseDuringCommitQuestion =
    "An action is writing its changes to the game folder and cannot be cancelled now."
    "\r\n\r\nClose the window when it has finished?";

}  // namespace orvane
