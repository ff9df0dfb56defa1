#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "base/host.h"

namespace orvane {

// Follows folders while it lives; see Toolkit::WatchFolders.
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
};

// What the window toolkits differ in, for the whole program. As a Host it shows a
// modal message box and delivers queued window events; tests derive from a toolkit's
// implementation to record messages and script the input box.
class Toolkit : public Host {
 public:
  // An input box; the answer, or "" when the person cancels.
  virtual std::string AskText(std::string_view prompt, std::string_view title,
                              std::string_view preset) = 0;

  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view title) = 0;

  // The folder dialog, opening at start; nothing when the person cancels.
  virtual std::optional<Path> ChooseFolder(std::string_view title, const Path& start) = 0;

  // The dialog that opens a package file ("*.ini") or a downloaded archive (".zip",
  // ".7z", ...); nothing when the person cancels.
  virtual std::optional<Path> ChoosePackageFile(std::string_view title, const Path& start) = 0;

  // Which of the packages of an archive (their names in it) to add; none when the
  // person cancels. Here a question for each in turn; a toolkit may show one list.
  virtual std::vector<std::string> ChoosePackages(std::string_view title,
                                                  const std::vector<std::string>& names) {
    std::vector<std::string> chosen;
    for (const std::string& name : names) {
      if (AskYesNo("The archive holds " + std::to_string(names.size()) +
                       " packages. Add \"" + name + "\"?",
                   title)) {
        chosen.push_back(name);
      }
    }
    return chosen;
  }

  // Calls changed, from the window events, soon after a file in one of folders is
  // added, removed, renamed or rewritten, until the watch is destroyed. Null where
  // the toolkit cannot watch; the windows then refresh on activation and F5 alone.
  virtual std::unique_ptr<FolderWatch> WatchFolders(const std::vector<Path>& /*folders*/,
                                                    std::function<void()> /*changed*/) {
    return nullptr;
  }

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
