#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"

namespace orvane {

// What the window toolkits differ in, for the whole program. As a Host it shows a
// modal message box and delivers queued window events; tests derive from a toolkit's
// implementation to record messages and script the input box.
class Toolkit : public Host {
 public:
  // An input box; the answer, or "" when the person cancels.
  virtual std::string AskText(std::string_view prompt, std::string_view title,
                              std::string_view preset) = 0;

  // A question with the buttons Yes and No (a warning icon); true for Yes.
  virtual bool AskYesNo(std::string_view question, std::string_view title) = 0;

  // The busy cursor over the program's windows, while an action runs.
  virtual void ShowBusy(bool /*busy*/) {}

  // A window saying what a slow action is doing; shown again with a new stage.
  virtual void ShowProgress(std::string_view /*stage*/) {}
  virtual void HideProgress() {}

  // Paints what has changed without taking the person's input.
  virtual void Repaint() {}
};

// A window's controls that start actions: disabled while any action runs.
class ActionControls {
 public:
  virtual ~ActionControls() = default;
  virtual void EnableActionControls(bool enabled) = 0;
};

}  // namespace orvane
