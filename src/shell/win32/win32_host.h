#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/win32/win32_api.h"
#include "ui/toolkit.h"

namespace orvane::win32 {

class ProgressWindow;

// The person at the Win32 windows: MessageBoxW, the input box, the busy cursor, the
// progress window and the message queue. Tests derive from it to record messages
// and script answers.
class Win32Host : public Toolkit {
 public:
  Win32Host();
  ~Win32Host() override;

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  void PumpEvents() override;
  std::string AskText(std::string_view prompt, std::string_view title,
                      std::string_view preset) override;
  bool AskYesNo(std::string_view question, std::string_view title) override;
  void ShowBusy(bool busy) override;
  void ShowProgress(std::string_view stage) override;
  void HideProgress() override;
  void Repaint() override;

  // The progress window while it shows, else null.
  HWND ProgressHandle() const;

 private:
  std::unique_ptr<ProgressWindow> progress_;
};

// The MessageBoxW style of a message with icon.
UINT MessageBoxStyle(Icon icon);

}  // namespace orvane::win32
