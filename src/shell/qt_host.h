#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"

namespace orvane {

// The person at the windows: message boxes, the input box, and window events.
// Tests derive from it to record messages and script answers.
class QtHost : public Host {
 public:
  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  void PumpEvents() override;

  // An input box; returns the answer, or "" when the person cancels.
  virtual std::string AskText(std::string_view prompt, std::string_view title,
                              std::string_view preset);
};

}  // namespace orvane
