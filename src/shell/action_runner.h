#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/archive_cycle.h"
#include "platform/host.h"
#include "shell/qt_host.h"

class QProgressDialog;

namespace orvane {

// Runs the user's actions one at a time over the shared work area and is the Host the
// engines talk to: while an action runs, the action controls of every window are
// disabled, the cursor shows that the program is busy, and the stages it reports are
// shown; window events keep flowing while an outside tool runs.
class ActionRunner : public Host {
 public:
  ActionRunner(GameFolder game, QtHost& dialogs);
  ~ActionRunner() override;

  const GameFolder& Game() const { return cycle_.Game(); }
  ArchiveCycle& Cycle() { return cycle_; }
  QtHost& Dialogs() { return dialogs_; }
  bool Busy() const { return busy_; }

  // A control that starts an action; disabled while one runs.
  void AddActionControl(QWidget* control);

  // Runs action unless one is running already (then false, nothing done). An
  // orvane::Error it throws is shown, and the program goes on.
  bool Run(std::string_view stage, const std::function<void()>& action);

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  void PumpEvents() override;
  void Progress(std::string_view stage) override;

 private:
  void Begin(std::string_view stage);
  void End();
  void ShowProgressWhenSlow();

  ArchiveCycle cycle_;
  QtHost& dialogs_;
  bool busy_ = false;
  std::vector<QPointer<QWidget>> controls_;
  std::vector<QPointer<QWidget>> disabled_;
  std::unique_ptr<QProgressDialog> progress_;
  QElapsedTimer elapsed_;
};

}  // namespace orvane
