#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::string_view kAppTitle = "Orvane DLC Manager";

// How long one run of an outside tool may take unless the front end says otherwise.
inline constexpr std::chrono::seconds kDefaultToolTimeLimit{10 * 60};

enum class Icon { None, Critical, Warning, Information };

// How an engine talks to the person. The windows show real message boxes,
// the command line prints, tests record what was said.
class Host {
 public:
  virtual ~Host() = default;

  // A modal message; returns when the person has dismissed it.
  virtual void ShowMessage(std::string_view text, std::string_view title, Icon icon) = 0;

  // Tells the person of something the action is about to do that they may not want;
  // true to go on. The windows ask (Yes goes on, No stops the action before it changes
  // anything); the command line and the default only warn and go on.
  virtual bool ConfirmWarning(std::string_view text, std::string_view title) {
    ShowMessage(text, title, Icon::Warning);
    return true;
  }

  // Deliver queued window events (called between wait slices while a tool runs).
  virtual void PumpEvents() {}

  // What a long action is doing now, for a status line or progress dialog. The
  // engines call it between their stages; until the commit begins, a Host whose
  // person cancelled the action throws Cancelled from it, and the action stops
  // having changed nothing.
  virtual void Progress(std::string_view /*stage*/) {}

  // The action's commit is about to begin: from now on it is not cancelled. False
  // when the person cancelled first; the caller then throws Cancelled.
  virtual bool CommitBegins() { return true; }

  // A run of an outside tool that lasts longer is stopped (a setting of the front end).
  std::chrono::seconds toolTimeLimit = kDefaultToolTimeLimit;
  // How the person gives a tool longer, told when one is stopped; "" says nothing.
  std::string toolTimeLimitHint;
};

}  // namespace orvane
