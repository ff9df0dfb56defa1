/*
 * Carries out the main window's commands. A selected or chosen path is handed to the engines
 * through the runner, and afterwards both package folders are listed again; install, removal,
 * re-applying and restoring also check the game's files anew. The runner's callbacks and the
 * folder watch lead into the same refresh, which keeps the selection and the shown package by
 * name, not by position. The view's items are indexes into the name vectors held here, so the two
 * must change together. Runner and view are borrowed and must outlive the object.
 */
#include "ui/form1.h"

#include <algorithm>

#include "adding/add_package.h"
#include "install/install_package.h"
#include "originals/verify.h"
#include "package/package_info.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "removal/uninstall_package.h"
#include "ui/frm_char.h"
#include "ui/layout.h"
#include "upkeep/reapply.h"
#include "upkeep/restore_originals.h"

namespace orvane {
namespace {

// The package files of folder; a folder that cannot be read lists nothing, and its
// reason is added to problems.
std::vector<std::string> ListOrExplain(const Path& folder, std::string& problems) {
  try {
    return ListPackageFiles(folder);
  } catch (const Error& e) {
    // Both folders append to the same text, so when neither can be read one message gives both
    // reasons.
    problems += (problems.empty() ? "" : "\r\n") + std::string(e.what());
    return {};
  }
}

}  // namespace

// A folder passes without a look inside; a file must exist and carry a package's name or be an
// archive to add.
bool IsPackageDrop(const Path& path) {
  return FolderExists(path) || (FileExists(path) && (IsPackageFileName(PathToBytes(path.filename())) ||
                                                     IsArchiveToAdd(path)));
}

std::string MainWindowCaption(const Path& gameFolder) {
  return std::string(kForm1Layout.caption) + " - " + PathToBytes(gameFolder);
}

DroppedFiles SortDrop(const std::vector<Path>& paths) {
  DroppedFiles sorted;
  for (const Path& path : paths) {
    if (IsPackageDrop(path)) sorted.packages.push_back(path);
  }
  // A second pass, because a picture may come before its package in the drop: the packages must
  // all be known before anything is called not added.
  for (const Path& path : paths) {
    if (IsPackageDrop(path)) continue;
    const bool picture =
        std::any_of(sorted.packages.begin(), sorted.packages.end(), [&](const Path& package) {
          // Whole paths are compared, so a picture of the same name from another folder still
          // counts as not added.
          const auto preview = PackagePreviewPath(package);
          return preview && *preview == path;
        });
    if (!picture) sorted.others.push_back(path);
  }
  return sorted;
}

bool AcceptsDrop(const std::vector<Path>& paths) {
  return std::any_of(paths.begin(), paths.end(), [](const Path& p) { return IsPackageDrop(p); });
}

// The callbacks hold this object, so the destructor has to take them back. The refresh before a
// message is quiet, or a folder that stays unreadable would be told again with each message of an
// action.
Form1::Form1(ActionRunner& runner, Form1View& view)
    : runner_(runner), view_(view), description_(kDescriptionPlaceholder) {
  runner_.AddActionControls(view_);
  runner_.SetBeforeMessage([this] { Refresh(true); });
  runner_.SetAfterAction([this] {
    if (!closeWhenDone_) return;
    // Cleared before the close is asked for: if the sorter then refuses to close, the window
    // stays, and the end of a later action must not close it unasked.
    closeWhenDone_ = false;
    view_.CloseWindow();
  });
}

// The callbacks and the watch are dropped first, as each would call into an object that is going
// away.
Form1::~Form1() {
  runner_.SetAfterAction(nullptr);
  runner_.SetBeforeMessage(nullptr);
  watch_.reset();
  runner_.RemoveActionControls(view_);
}

void Form1::Load() {
  view_.ShowCaption(MainWindowCaption(runner_.Game().Root()));
  RefreshLists();
  CheckGameFilesQuickly();
  watch_ = runner_.Dialogs().WatchFolders(
      {runner_.Game().PendingFolder(), runner_.Game().InstalledFolder()},
      [this] { FoldersChanged(); });
}

void Form1::RefreshLists() { Refresh(false); }

void Form1::FoldersChanged() {
  if (!runner_.Busy()) Refresh(true);
}

void Form1::Refresh(bool quiet) {
  std::string problems;
  ShowList(PackageList::Pending, ListOrExplain(runner_.Game().PendingFolder(), problems));
  ShowList(PackageList::Installed, ListOrExplain(runner_.Game().InstalledFolder(), problems));
  // Needs both lists already refilled, as it looks the shown package up among the new names and
  // selections.
  ForgetUnselectedInfo();
  // A quiet refresh tells a problem only when its text differs from the last one. A successful
  // listing stores the empty text, so the same failure is told again if it comes back later.
  if (problems.empty() || (quiet && problems == lastProblems_)) {
    lastProblems_ = problems;
    return;
  }
  // Stored before the message opens, since showing it can lead back here, as when the window
  // becomes active again; that quiet refresh then finds the same text and says nothing.
  lastProblems_ = problems;
  runner_.ShowMessage(problems, kAppTitle, Icon::Warning);
}

// Refills one list and selects the same name again. The listed_ flag makes the first call reach
// the view even when the folder is empty, where the names would otherwise look unchanged.
void Form1::ShowList(PackageList list, std::vector<std::string> names) {
  std::vector<std::string>& shown = list == PackageList::Installed ? installed_ : pending_;
  // An unchanged list is left alone, with its selection and scroll position.
  if (listed_[static_cast<std::size_t>(list)] && names == shown) return;
  // Read before the names are replaced, because the view's index still refers to the old ones.
  // With a.ini and b.ini listed and b.ini selected at 1, removing a.ini selects b.ini again at 0.
  const int index = view_.SelectedPackage(list);
  const std::string selected =
      index >= 0 && static_cast<std::size_t>(index) < shown.size() ? shown[index] : "";
  shown = std::move(names);
  listed_[static_cast<std::size_t>(list)] = true;
  view_.ShowPackageNames(list, shown);
  if (selected.empty()) return;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == selected) view_.SelectPackage(list, static_cast<int>(i));
  }
}

// Compares by name within the list the package was shown from. A package that moved from pending
// to installed is therefore forgotten, although the other list now holds it.
void Form1::ForgetUnselectedInfo() {
  if (shownName_.empty()) return;
  const int index = view_.SelectedPackage(shownList_);
  const std::vector<std::string>& names = PackageNames(shownList_);
  if (index >= 0 && static_cast<std::size_t>(index) < names.size() &&
      names[static_cast<std::size_t>(index)] == shownName_) {
    return;
  }
  shownName_.clear();
  preview_.clear();
  view_.ShowPreview({});
  description_.clear();
  view_.ShowDescription(description_);
}

const std::vector<std::string>& Form1::PackageNames(PackageList list) const {
  return list == PackageList::Installed ? installed_ : pending_;
}

// The index is checked by at(): a stale one throws std::out_of_range, and so does -1, which
// becomes a huge unsigned value.
Path Form1::PackagePath(PackageList list, int index) const {
  const Path folder =
      list == PackageList::Installed ? runner_.Game().InstalledFolder()
                                    : runner_.Game().PendingFolder();
  return folder / PathFromBytes(PackageNames(list).at(static_cast<std::size_t>(index)));
}

void Form1::ShowPackageInfo(PackageList list) {
  // The controls are disabled meanwhile; a click that slips through (a key held down)
  // must not show another package under the running action.
  if (runner_.Busy()) return;
  // Emptied first, so that a package without a picture does not keep the one shown before.
  preview_.clear();
  view_.ShowPreview({});
  const int index = view_.SelectedPackage(list);
  if (index < 0 || static_cast<std::size_t>(index) >= PackageNames(list).size()) return;
  shownList_ = list;
  shownName_ = PackageNames(list)[static_cast<std::size_t>(index)];
  try {
    const Path packagePath = PackagePath(list, index);
    if (const auto picture = PackagePreviewPath(packagePath)) {
      std::string bytes = ReadFile(*picture);
      // A picture that does not decode leaves the preview empty.
      if (!bytes.empty() && view_.ShowPreview(bytes)) preview_ = std::move(bytes);
    }
    description_ = PackageDescription(packagePath);
    view_.ShowDescription(description_);
  } catch (const Error& e) {
    runner_.ShowMessage(e.what(), kAppTitle, Icon::Critical);
  }
}

void Form1::Install() {
  const int index = view_.SelectedPackage(PackageList::Pending);
  if (index < 0 || runner_.Busy()) return;
  // Worked out before the action starts: messages during the action refresh the lists, and the
  // index could then mean another package.
  const Path packagePath = PackagePath(PackageList::Pending, index);
  const bool ran = runner_.Run(
      "Installing the package",
      [&] {
        // The outcome has been told to the person; the lists show what it left.
        static_cast<void>(InstallPackageFile(runner_.Cycle(), runner_, packagePath));
      },
      &view_);
  // True also when the action failed or was cancelled, so the lists and the attention line are
  // brought up to date then too.
  if (ran) {
    Refresh(true);
    CheckGameFilesQuickly();
  }
}

void Form1::UnInstall() {
  const int index = view_.SelectedPackage(PackageList::Installed);
  if (index < 0 || runner_.Busy()) return;
  // The tick box is read here, on the window thread, and the worker gets only the value.
  const RemovalScope scope = view_.FilesOnly() ? RemovalScope::FilesOnly : RemovalScope::Everything;
  const Path packagePath = PackagePath(PackageList::Installed, index);
  const bool ran = runner_.Run(
      "Removing the package",
      [&] {
        static_cast<void>(UninstallPackageFile(runner_.Cycle(), runner_, packagePath, scope));
      },
      &view_);
  if (ran) {
    Refresh(true);
    CheckGameFilesQuickly();
  }
}

void Form1::AddPackageClicked() {
  if (runner_.Busy()) return;
  // Where the last package came from, else where downloads land.
  const Path start = lastAddFolder_.empty() ? UserDownloadsFolder() : lastAddFolder_;
  const auto file = runner_.Dialogs().ChoosePackageFile(kAddPackageTitle, start);
  if (!file || file->empty()) return;
  // Remembered before adding, so the next dialog starts here even if this package is refused.
  lastAddFolder_ = file->parent_path();
  AddPackages({*file});
}

// An archive takes two actions, one to read its package names and one to add, with the choice made
// between them while no action runs. The choice stays empty when at most one package was found.
void Form1::AddPackages(const std::vector<Path>& sources) {
  for (const Path& source : sources) {
    std::vector<std::string> chosen;
    if (IsArchiveToAdd(source)) {
      std::vector<std::string> found;
      bool read = false;  // else the refusal was shown
      const bool ran = runner_.Run(
          "Reading the archive",
          [&] {
            found = PackagesInArchive(source);
            read = true;
          },
          &view_);
      // A Run that did not start means another action is going on, which ends the whole batch; an
      // archive that could not be read or a choice left empty skips only that source.
      if (!ran) return;
      if (!read) continue;
      if (found.size() > 1) {
        chosen = runner_.Dialogs().ChoosePackages(kAddPackageTitle, found);
        if (chosen.empty()) continue;
      }
    }
    const bool ran = runner_.Run("Adding the package", [&] {
      std::vector<AddedPackage> added;
      if (IsArchiveToAdd(source)) {
        added = AddPackagesFromArchive(runner_.Game(), runner_, source, chosen);
      } else {
        added.push_back(AddPackage(runner_.Game(), runner_, source));
      }
      // Told from inside the action, so the callback before each message has already put the new
      // package in the list.
      for (const AddedPackage& one : added) {
        runner_.ShowMessage(DescribeAdded(one), kAppTitle, Icon::Information);
      }
    }, &view_);
    if (!ran) return;
    Refresh(true);
  }
}

void Form1::Dropped(const std::vector<Path>& paths) {
  if (runner_.Busy()) return;
  const DroppedFiles sorted = SortDrop(paths);
  // Returns only when the adding has ended, so the leftovers are told last, in one message.
  AddPackages(sorted.packages);
  if (sorted.others.empty()) return;
  std::string text = "Not added, as no package file (*.ini) or package folder:";
  for (const Path& other : sorted.others) text += "\r\n" + PathToBytes(other.filename());
  runner_.ShowMessage(text, kAddPackageTitle, Icon::Warning);
}

void Form1::EnlargePreview() {
  if (!HasPreview() || runner_.Busy()) return;
  view_.ShowEnlargedPreview(EnlargedPreviewGeometry(view_.Screen()));
}

void Form1::EnlargedPreviewClicked() { view_.CloseEnlargedPreview(); }

void Form1::EnlargedPreviewEscape() { view_.CloseEnlargedPreview(); }

// The orvane:: in the call is needed: the engine's function shares this method's name, and a plain
// call would find the member.
void Form1::ReapplyPackages() {
  if (runner_.Busy()) return;
  const bool ran = runner_.Run(
      "Re-applying the packages",
      [&] { static_cast<void>(orvane::ReapplyPackages(runner_.Cycle(), runner_)); }, &view_);
  if (ran) {
    Refresh(true);
    CheckGameFilesQuickly();
  }
}

void Form1::RestoreOriginals() {
  if (runner_.Busy()) return;
  const bool ran = runner_.Run(
      "Restoring the game's originals",
      [&] {
        // Asked inside the action, so the controls stay disabled while the question is open. A No
        // just ends the action, and the refresh below still follows.
        if (!runner_.ConfirmWarning(
                "Every installed package will be removed and the game's original files put "
                "back. The packages return to the list of packages to install.",
                kAppTitle)) {
          return;
        }
        static_cast<void>(orvane::RestoreOriginals(runner_.Cycle(), runner_));
      },
      &view_);
  if (ran) {
    Refresh(true);
    CheckGameFilesQuickly();
  }
}

// Names only the first file that is off and counts the others: three such files give its name,
// what happened to it and "(and 2 more)". A failed check becomes the attention text instead of a
// message, and a clean one clears it.
void Form1::CheckGameFilesQuickly() {
  std::string text;
  try {
    const GameCheck check = CheckGameFiles(runner_.Game(), CheckDepth::Quick);
    std::vector<const CheckedFile*> off;
    for (const auto& f : check.files) {
      if (f.state != CheckedFile::State::AsInstalled) off.push_back(&f);
    }
    if (!off.empty()) {
      text = ShownName(off.front()->path) +
             (off.front()->state == CheckedFile::State::Missing ? " is missing"
                                                                : " was changed outside the tool");
      if (off.size() > 1) text += " (and " + std::to_string(off.size() - 1) + " more)";
      text += ": re-apply the packages or restore the game's originals.";
    }
  } catch (const Error& e) {
    text = std::string("The game's files could not be checked: ") + e.what();
  }
  attention_ = text;
  view_.ShowAttention(text);
}

void Form1::OpenCharacterSorter() {
  // An open sorter is raised even during an action; opening one is refused then, because its Load
  // needs the runner for itself.
  if (view_.SorterOpen()) {
    view_.RaiseSorter();
    return;
  }
  if (runner_.Busy()) return;
  view_.OpenSorter().Load();
}

// Refuses while an action runs, whatever the answer. A Yes is only noted, and the callback set in
// the constructor asks for the close once the action has ended, which comes through here again.
bool Form1::QueryClose() {
  if (runner_.Busy()) {
    if (closeWhenDone_) return false;
    const bool committing = runner_.CommitBegun();
    if (runner_.Dialogs().AskYesNo(
            committing ? kCloseDuringCommitQuestion : kCloseDuringActionQuestion, kAppTitle)) {
      // A commit that began meanwhile is not cancelled; the window waits for it.
      runner_.Cancel();
      closeWhenDone_ = true;
    }
    return false;
  }
  // The sorter goes first because it may refuse; the enlarged preview then stays open along with
  // the window.
  if (!view_.CloseSorter()) return false;
  view_.CloseEnlargedPreview();
  return true;
}

}  // namespace orvane
