#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/win32/win32_api.h"
#include "ui/toolkit.h"

namespace orvane::win32 {

class ProgressWindow;
class PostWindow;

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
  bool AskYesNo(std::string_view text, std::string_view title) override;
  std::optional<Path> ChooseFolder(std::string_view title, const Path& start) override;
  std::optional<Path> ChoosePackageFile(std::string_view title, const Path& start) override;
  std::unique_ptr<FolderWatch> WatchFolders(const std::vector<Path>& folders,
                                            std::function<void()> changed) override;
  void ShowBusy(bool busy) override;
  using Toolkit::ShowProgress;
  void ShowProgress(const ProgressState& state) override;
  void HideProgress() override;
  void SetDialogOwner(ActionControls* window) override;
  void Repaint() override;
  void Post(std::function<void()> call) override;
  void WaitForEvents(std::chrono::milliseconds timeout) override;

  // The progress window while it shows, else null; its Cancel button.
  HWND ProgressHandle() const;
  HWND ProgressCancelButton() const;

 private:
  friend class PostWindow;
  // The window dialogs open over.
  HWND Owner() const;
  void RunPosted();

  std::unique_ptr<ProgressWindow> progress_;
  std::unique_ptr<PostWindow> postWindow_;
  const class Window* owner_ = nullptr;
  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;
};

// The MessageBoxW style of a message with icon.
UINT MessageBoxStyle(Icon icon);

// MessageBoxW, made wide enough that its caption shows whole.
int FittedMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT style);

// The width a window needs at dpi for its caption to show whole, icon and buttons beside.
int WidthForCaption(const std::wstring& caption, int dpi);

// How often a folder watch looks for changes, and calls once they have settled.
inline constexpr UINT kFolderWatchMilliseconds = 200;

}  // namespace orvane::win32
