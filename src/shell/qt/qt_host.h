#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "ui/toolkit.h"

class QMessageBox;
class QString;

namespace orvane::qt {

class ProgressWindow;

// Widens a message box so that its caption is not cut short.
void FitBoxToTitle(QMessageBox& box);

// A folder's name for Qt's dialogs, and back.
QString PathText(const Path& path);
Path TextPath(const QString& text);

// The person at the Qt windows: message boxes, the input box, the busy cursor, the
// progress window and window events. Tests derive from it to record messages and
// script answers.
class QtHost : public Toolkit {
 public:
  QtHost();
  ~QtHost() override;

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  void PumpEvents() override;
  std::string AskText(std::string_view prompt, std::string_view title,
                      std::string_view preset) override;
  bool AskYesNo(std::string_view text, std::string_view title) override;
  std::optional<Path> ChooseFolder(std::string_view title, const Path& start) override;
  std::optional<Path> ChoosePackageFile(std::string_view title, const Path& start) override;
  // One list with a check box for each package, all checked at first.
  std::vector<std::string> ChoosePackages(std::string_view title,
                                          const std::vector<std::string>& names) override;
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

  // The progress window while it shows, else null.
  QWidget* ProgressShown() const;

 private:
  // The window dialogs open over.
  QWidget* Owner() const;

  // Owned by the window it shows over, which may go first.
  QPointer<ProgressWindow> progress_;
  QPointer<QWidget> owner_;
  QTimer wake_;
};

}  // namespace orvane::qt
