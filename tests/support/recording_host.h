#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"

namespace orvane::test {

// Records what an engine said to the person, the stages it reported and how often
// it let window events through.
class RecordingHost : public Host {
 public:
  struct Message {
    std::string text;
    std::string title;
    Icon icon;
  };

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override {
    messages.push_back({std::string(text), std::string(title), icon});
  }
  void Progress(std::string_view stage) override { stages.emplace_back(stage); }
  void PumpEvents() override { ++pumps; }

  std::vector<Message> messages;
  std::vector<std::string> stages;
  int pumps = 0;
};

}  // namespace orvane::test
