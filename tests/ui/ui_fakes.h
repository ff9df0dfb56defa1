/*
 * Stands in for the user interface so that the window logic can run in a plain test. The logic
 * calls the toolkit and the view interfaces as usual; here the calls only store their arguments in
 * public members, which a test reads afterwards or sets beforehand as the user's input. The sorter
 * view owns its logic, and the main window's view creates and drops a sorter view on request, with
 * the same runner for both.
 */
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_host.h"
#include "ui/form1.h"
#include "ui/frm_char.h"
#include "ui/toolkit.h"

// A toolkit and views without a window: they record what the behaviour shows and
// answer as a person would, from a script.
namespace orvane::test {

class FakeToolkit : public ScriptedToolkit<Toolkit> {
 public:
  // A person who answers Yes once the script is done.
  FakeToolkit() { yes = true; }

  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override {
    // Questions add to this list as well, so its indexes match the messages only while no question
    // was asked. ownerAtMessage gets one entry for each message and none for a question.
    threads.push_back(std::this_thread::get_id());
    ownerAtMessage.push_back(owner);
    ScriptedToolkit::ShowMessage(text, title, icon);
  }
  bool AskYesNo(std::string_view text, std::string_view title) override {
    threads.push_back(std::this_thread::get_id());
    return ScriptedToolkit::AskYesNo(text, title);
  }
  // Keeps the latest state only; a test that wants the state during an action has to look while it
  // runs.
  void ShowBusy(bool on) override { busy = on; }
  // The watch calls nothing by itself; Changed plays the toolkit's part.
  std::unique_ptr<FolderWatch> WatchFolders(const std::vector<Path>& folders,
                                            std::function<void()> changed) override {
    watched = folders;
    onChange = std::move(changed);
    struct Watch : FolderWatch {
      explicit Watch(FakeToolkit& t) : toolkit(t) {}
      // Ending the watch drops the callback, so a later Changed does nothing. The watch refers to
      // the toolkit, which has to outlive it.
      ~Watch() override { toolkit.onChange = nullptr; }
      FakeToolkit& toolkit;
    };
    return std::make_unique<Watch>(*this);
  }
  void Changed() {
    if (onChange) onChange();
  }

  std::vector<Path> watched;
  std::function<void()> onChange;
  // The threads the messages and questions were shown on.
  std::vector<std::thread::id> threads;
  std::vector<ProgressState> progress;
  void SetDialogOwner(ActionControls* window) override { owner = window; }
  ActionControls* owner = nullptr;
  // The window each message opened over (null: the active one).
  std::vector<ActionControls*> ownerAtMessage;
  void ShowProgress(const ProgressState& state) override { progress.push_back(state); }
  bool busy = false;
};

class FakeSorterView : public FrmCharView {
 public:
  explicit FakeSorterView(ActionRunner& runner) : logic(runner, *this) {}

  void ShowItems(const std::vector<std::string>& shown) override { items = shown; }
  void EnableActionControls(bool enabled) override { controlsEnabled = enabled; }

  std::vector<std::string> items;
  bool controlsEnabled = true;
  // Declared last, so the members that its calls write to exist before it and are destroyed after
  // it.
  FrmChar logic;
};

// Pictures "decode" when they begin as a JPEG does.
class FakeForm1View : public Form1View {
 public:
  explicit FakeForm1View(ActionRunner& runner) : runner_(runner) {}

  void ShowPackageNames(PackageList list, const std::vector<std::string>& shown) override {
    names[list] = shown;
    // New names leave nothing selected, so logic that wants to keep a selection has to set it
    // again.
    selected[list] = -1;
  }
  // Needs an entry for the list, as at throws without one; the map below starts with both lists at
  // -1.
  int SelectedPackage(PackageList list) const override { return selected.at(list); }
  void SelectPackage(PackageList list, int index) override { selected[list] = index; }
  bool FilesOnly() const override { return filesOnly; }
  void ShowDescription(std::string_view text) override { description = text; }
  bool ShowPreview(std::string_view jpeg) override {
    // Cleared first, so a picture that is refused leaves none on show. Empty data clears it too
    // but counts as success: "" returns true, "abc" returns false.
    picture.clear();
    if (!jpeg.empty() && !jpeg.starts_with("\xFF\xD8")) return false;
    picture = jpeg;
    return true;
  }
  Rect Screen() const override { return screen; }
  void ShowEnlargedPreview(const Rect& geometry) override { enlarged = geometry; }
  void CloseEnlargedPreview() override { enlarged.reset(); }
  bool SorterOpen() const override { return sorter != nullptr; }
  // The reference stays good until the sorter is closed or another one is opened.
  FrmChar& OpenSorter() override {
    sorter = std::make_unique<FakeSorterView>(runner_);
    return sorter->logic;
  }
  void RaiseSorter() override { ++raised; }
  bool CloseSorter() override {
    // The sorter may refuse, during an action or when the user keeps unsaved edits; it then stays
    // open. With no sorter open the answer is true.
    if (sorter && !sorter->logic.QueryClose()) return false;
    sorter.reset();
    return true;
  }
  void ShowCaption(std::string_view text) override { caption = text; }
  void ShowAttention(std::string_view text) override { attention = text; }
  std::string attention;
  void CloseWindow() override { ++closeAsked; }
  void EnableActionControls(bool enabled) override { controlsEnabled = enabled; }

  std::string caption;
  int closeAsked = 0;
  std::map<PackageList, std::vector<std::string>> names{{PackageList::Pending, {}},
                                                       {PackageList::Installed, {}}};
  std::map<PackageList, int> selected{{PackageList::Pending, -1}, {PackageList::Installed, -1}};
  bool filesOnly = false;
  // Differs from an empty text, so a test can tell an empty description from none ever shown.
  std::string description = "(nothing shown)";
  std::string picture;
  // A 4:3 screen, on which a 16:9 preview fills the width but not the height.
  Rect screen{0, 0, 1600, 1200};
  // Empty while no enlarged preview is open.
  std::optional<Rect> enlarged;
  std::unique_ptr<FakeSorterView> sorter;
  int raised = 0;
  bool controlsEnabled = true;

 private:
  ActionRunner& runner_;
};

}  // namespace orvane::test
