#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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

class ActionControls;

// What the progress window shows: the stage, how far it is (a part from 0 to 1;
// none: a running bar), and whether its Cancel may be clicked.
struct ProgressState {
  std::string stage;
  std::optional<double> done;
  bool cancellable = false;
};

// How far a stage that ends in "N of M" ("line 400 of 1,000": the 400th under way) is;
// none otherwise, and at the first.
std::optional<double> StageFraction(std::string_view stage);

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

  // A window over the window of the action saying what a slow action is doing; shown
  // again with a new state. Its Cancel calls progressCancelled.
  virtual void ShowProgress(const ProgressState& /*state*/) {}
  void ShowProgress(std::string_view stage) {
    ShowProgress(ProgressState{std::string(stage), {}, false});
  }
  virtual void HideProgress() {}
  std::function<void()> progressCancelled;

  // The window that messages, questions and the progress window open over from now
  // on; null: the active one.
  virtual void SetDialogOwner(ActionControls* /*window*/) {}

  // Paints what has changed without taking the person's input.
  virtual void Repaint() {}

  // Runs call on the window thread soon, in the order posted; from any thread.
  virtual void Post(std::function<void()> call);
  // On the window thread: delivers window events and posted calls, waiting up to
  // timeout for one to come.
  virtual void WaitForEvents(std::chrono::milliseconds timeout);

 private:
  std::mutex postedMutex_;
  std::condition_variable postedCome_;
  std::deque<std::function<void()>> posted_;
};

// A window's controls that start actions: disabled while any action runs.
class ActionControls {
 public:
  virtual ~ActionControls() = default;
  virtual void EnableActionControls(bool enabled) = 0;
};

}  // namespace orvane
