#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "ui/action_runner.h"
#include "ui/toolkit.h"
#include "ui/twips.h"

namespace orvane {

class FrmChar;

// The two package lists of the main window: FileInstall (pending packages) and
// fileUninstall (installed ones).
enum class PackageList { Pending, Installed };

// The main window as its toolkit shows it. The lists' items are numbered as Form1
// filled them.
class Form1View : public ActionControls {
 public:
  // Fills one package list with names (bytes of the file names), none selected.
  virtual void ShowPackageNames(PackageList list, const std::vector<std::string>& names) = 0;
  // The selected item of one package list, or -1.
  virtual int SelectedPackage(PackageList list) const = 0;
  // Selects an item of one package list again after a refresh, as the person had it;
  // not a click: nothing is shown for it.
  virtual void SelectPackage(PackageList list, int index) = 0;
  // Whether chkFilesOnly is ticked.
  virtual bool FilesOnly() const = 0;
  // Puts text (bytes, CRLF line ends) into txtDesc.
  virtual void ShowDescription(std::string_view text) = 0;
  // Shows the JPEG in imgPrev stretched to it; "" clears it. False, and the preview
  // empty, when the bytes do not decode.
  virtual bool ShowPreview(std::string_view jpeg) = 0;
  // The screen the window is on, in the units of window places.
  virtual Rect Screen() const = 0;
  // Shows frmImgPrev over geometry with imgPrev's picture, opening it when it is not open.
  virtual void ShowEnlargedPreview(const Rect& geometry) = 0;
  virtual void CloseEnlargedPreview() = 0;
  // frmChar: whether it is open; opening and showing it (its list is not loaded yet);
  // bringing it forward; closing it as its own close does (it may ask first): false
  // when it stays open.
  virtual bool SorterOpen() const = 0;
  virtual FrmChar& OpenSorter() = 0;
  virtual void RaiseSorter() = 0;
  virtual bool CloseSorter() = 0;
  // The window's caption (bytes).
  virtual void ShowCaption(std::string_view caption) = 0;
  // Puts text (bytes) into lblAttention; "" when nothing needs attention.
  virtual void ShowAttention(std::string_view text) = 0;
  // Asks the window to close soon, as its close button does.
  virtual void CloseWindow() = 0;
};

// Whether path, dropped on the main window, may be a package to add: a package file
// ("*.ini"), a folder, or a downloaded archive (".zip", ".7z", ...).
bool IsPackageDrop(const Path& path);

// What of a drop on the main window is added: its packages; the preview pictures of
// dropped package files come with them and are not told. The rest is not added.
struct DroppedFiles {
  std::vector<Path> packages;
  std::vector<Path> others;
};
DroppedFiles SortDrop(const std::vector<Path>& paths);
// Whether a drag holding paths is taken: it holds a package.
bool AcceptsDrop(const std::vector<Path>& paths);

inline constexpr std::string_view kAddPackageTitle = "Add package";

// The main window's caption, naming the game folder it works on.
std::string MainWindowCaption(const Path& gameFolder);

// What the main window does: the pending and installed package lists, which follow
// their folders, install and removal, adding a package, the package's description
// and preview, the enlarged preview and the way to the character sorter.
class Form1 {
 public:
  Form1(ActionRunner& runner, Form1View& view);
  ~Form1();
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The window's start: both lists filled, and following their folders.
  void Load();

  // Lists the package files of both folders again (F5); a folder that cannot be read
  // is told.
  void RefreshLists();
  // A package folder changed, or the window became active: the lists are brought up
  // to date unless an action runs (which refreshes them itself). A folder that still
  // cannot be read is told once, not at every activation.
  void FoldersChanged();
  // Shows the description and preview of the package selected in one list (its click);
  // nothing while an action runs. Once a refresh leaves that package selected nowhere
  // (an install or removal moved it), both are cleared rather than left stale.
  void ShowPackageInfo(PackageList list);

  // The clicks of cmdInstall and cmdUnInstall.
  void Install();
  void UnInstall();

  // The click of cmdAdd: the package file dialog, then AddPackages.
  void AddPackageClicked();
  // Adds each package (a package file, a folder holding one, or an archive; dropped on
  // the window) to the pending folder, one action each. Of an archive holding several
  // packages the person chooses which.
  void AddPackages(const std::vector<Path>& sources);
  // Files dropped on the window: their packages are added (see SortDrop), and what
  // else was dropped is told as not added.
  void Dropped(const std::vector<Path>& paths);

  // The click of imgPrev; the click of frmImgPrev or its picture; Esc on it.
  void EnlargePreview();
  void EnlargedPreviewClicked();
  void EnlargedPreviewEscape();

  // The click of cmdChar.
  void OpenCharacterSorter();

  // The clicks of cmdReapply and cmdRestore (the person is asked first).
  void ReapplyPackages();
  void RestoreOriginals();
  // The quick check of the game's files (sizes and times first, checksums where they
  // differ); lblAttention says what needs attention. At the start and after each action.
  void CheckGameFilesQuickly();
  const std::string& Attention() const { return attention_; }

  // Whether the window may close now (not when the sorter keeps open); when it may,
  // the sorter and the enlarged preview close with it. While an action runs the
  // person is asked whether to cancel it; the window then closes once it has ended.
  bool QueryClose();

  const std::vector<std::string>& PackageNames(PackageList list) const;
  const std::string& Description() const { return description_; }
  // The JPEG bytes imgPrev shows; empty when it shows none.
  const std::string& Preview() const { return preview_; }
  bool HasPreview() const { return !preview_.empty(); }

 private:
  Path PackagePath(PackageList list, int index) const;
  void Refresh(bool quiet);
  void ForgetUnselectedInfo();
  void ShowList(PackageList list, std::vector<std::string> names);

  ActionRunner& runner_;
  Form1View& view_;
  std::unique_ptr<FolderWatch> watch_;
  std::vector<std::string> pending_;
  std::vector<std::string> installed_;
  bool listed_[2] = {false, false};  // by PackageList
  std::string lastProblems_;
  Path lastAddFolder_;
  bool closeWhenDone_ = false;
  std::string description_;
  std::string preview_;
  std::string attention_;
  // The package whose description and preview are shown: its list and name; "" for none.
  PackageList shownList_ = PackageList::Pending;
  std::string shownName_;
};

}  // namespace orvane
