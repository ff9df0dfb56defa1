#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_cycle.h"
#include "base/host.h"
#include "ui/toolkit.h"

namespace orvane {

// Runs the person's actions one at a time over the shared work area and is the Host
// the engines talk to: while an action runs, the action controls of every window are
// disabled and the cursor shows that the program is busy; a slow action shows what
// it is doing; window events keep flowing while an outside tool runs.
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

  // Runs action unless one is running already (then false, nothing done). An
  // orvane::Error it throws is shown, and the program goes on.
  bool Run(std::string_view stage, const std::function<void()>& action);

  // Called before each message shown while an action runs, so that the windows show
  // what the message speaks of (the lists after an install, before its "Installed!").
  void SetBeforeMessage(std::function<void()> beforeMessage);

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  // Asks whether to go on (Yes goes on).
  bool ConfirmWarning(std::string_view text, std::string_view title) override;
  void PumpEvents() override;
  void Progress(std::string_view stage) override;

 private:
  void Begin(std::string_view stage);
  void End();
  void ShowProgressWhenSlow();

  ArchiveCycle cycle_;
  Toolkit& toolkit_;
  bool busy_ = false;
  bool progressShown_ = false;
  std::string stage_;
  std::chrono::steady_clock::time_point started_;
  std::vector<ActionControls*> controls_;
  std::function<void()> beforeMessage_;
  bool inBeforeMessage_ = false;
};

}  // namespace orvane
