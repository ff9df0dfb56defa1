/*
 * Joins the main window's controls to the logic object, which decides what happens. Messages,
 * button clicks and list selections go to logic_, and logic_ answers through the view methods,
 * which fill lists, show texts and pictures, and open or close the two secondary windows. Those
 * windows are kept as objects that can outlive their HWND, so their use goes by IsOpen() and not
 * by the pointer alone. Work that must wait for the current message to end is posted to the
 * window.
 */
#include "shell/win32/form1.h"

#include "shell/win32/text_win32.h"

namespace orvane::win32 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT kFoldersChangedMessage = WM_APP + 2;

}  // namespace

Form1::Form1(ActionRunner& runner, WindowRole role)
    : LaidOutWindow(kForm1Layout, L"OrvaneForm1", kStyle, nullptr),
      runner_(runner),
      role_(role) {
  // Made in the body, when the base and the other members exist, since Load may call back into
  // this view.
  logic_ = std::make_unique<orvane::Form1>(runner_, *this);
  logic_->Load();
  ::DragAcceptFiles(Handle(), TRUE);
}

Form1::~Form1() {
  // The enlarged preview's callbacks go through logic_, so logic_ is released after both windows.
  sorter_.reset();
  enlarged_.reset();
  logic_.reset();
}

HWND Form1::List(PackageList which) const {
  return Control(which == PackageList::Installed ? "fileUninstall" : "FileInstall");
}

FrmImgPrev* Form1::EnlargedPreview() const {
  // A closed window leaves its object behind in enlarged_, so a non-null pointer does not mean
  // that it is open.
  return enlarged_ && enlarged_->IsOpen() ? enlarged_.get() : nullptr;
}

FrmChar* Form1::CharacterSorter() const {
  return sorter_ && sorter_->IsOpen() ? sorter_.get() : nullptr;
}

void Form1::ShowPackageNames(PackageList which, const std::vector<std::string>& names) {
  // Redrawing is off while the list is refilled, so that it does not flicker with each added name.
  // The reset also drops the selection.
  const HWND list = List(which);
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const auto& name : names) {
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(DisplayText(name).c_str()));
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

int Form1::SelectedPackage(PackageList which) const {
  const LRESULT index = ::SendMessageW(List(which), LB_GETCURSEL, 0, 0);
  // No selection is -1 here, and SelectPackage with -1 clears the selection again, so the two can
  // be used to save and restore it.
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

void Form1::SelectPackage(PackageList which, int index) {
  ::SendMessageW(List(which), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool Form1::FilesOnly() const {
  return ::SendMessageW(Control("chkFilesOnly"), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Form1::ShowDescription(std::string_view text) {
  ::SetWindowTextW(Control("txtDesc"), DisplayText(text).c_str());
}

bool Form1::ShowPreview(std::string_view jpeg) {
  // Drops only this window's share: an enlarged preview that is open keeps its own reference to
  // the old picture. Empty input clears the picture and counts as success; false means that there
  // were bytes but they could not be decoded.
  picture_.reset();
  bool shown = true;
  if (!jpeg.empty()) {
    picture_ = Picture::Decode(jpeg);
    shown = picture_ != nullptr;
  }
  ::InvalidateRect(Control("imgPrev"), nullptr, TRUE);
  return shown;
}

Rect Form1::Screen() const {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(::MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &info);
  // The whole monitor, taskbar included, in virtual screen coordinates: left or top can be
  // negative on a monitor beside the primary one.
  const RECT& r = info.rcMonitor;
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Form1::ShowEnlargedPreview(const Rect& geometry) {
  // An open window is reused and just gets the new picture and place; a closed one is replaced by
  // a new object.
  if (!enlarged_ || !enlarged_->IsOpen()) {
    enlarged_ = std::make_unique<FrmImgPrev>(
        Handle(), [this] { logic_->EnlargedPreviewClicked(); },
        [this] { logic_->EnlargedPreviewEscape(); });
  }
  enlarged_->ShowPicture(picture_, geometry);
}

void Form1::CloseEnlargedPreview() {
  // Destroys the window but keeps the object, as this can be reached from the preview's own click
  // or Esc callback, whose code still belongs to that object.
  if (enlarged_ && enlarged_->IsOpen()) ::DestroyWindow(enlarged_->Handle());
}

bool Form1::SorterOpen() const { return CharacterSorter() != nullptr; }

orvane::FrmChar& Form1::OpenSorter() {
  // Replaces the object of an earlier sorter. The returned reference lasts only until the next
  // OpenSorter or the end of this window.
  sorter_ = std::make_unique<FrmChar>(runner_);
  sorter_->Show();
  return sorter_->Logic();
}

// Needs a sorter that was opened before: sorter_ is not checked here.
void Form1::RaiseSorter() { sorter_->BringForward(); }

bool Form1::CloseSorter() {
  if (!sorter_ || !sorter_->IsOpen()) return true;
  // As its own close: it may ask about unsaved edits, and stay.
  ::SendMessageW(sorter_->Handle(), WM_CLOSE, 0, 0);
  // WM_CLOSE was sent, not posted, so by now the sorter has either closed or refused. False tells
  // the caller that it is still there.
  return !sorter_->IsOpen();
}

void Form1::ShowCaption(std::string_view caption) {
  ::SetWindowTextW(Handle(), DisplayText(caption).c_str());
}

void Form1::ShowAttention(std::string_view text) {
  ::SetWindowTextW(Control("lblAttention"), DisplayText(text).c_str());
}

// Posted, so the logic that asks for it can return before the window starts to close.
void Form1::CloseWindow() { ::PostMessageW(Handle(), WM_CLOSE, 0, 0); }

void Form1::EnableActionControls(bool enabled) {
  // Everything the person could click; the description stays readable.
  EnableControls({"FileInstall", "cmdInstall", "fileUninstall", "chkFilesOnly", "cmdUnInstall",
                  "imgPrev", "cmdChar", "cmdAdd", "cmdReapply", "cmdRestore"},
                 enabled);
}

LRESULT Form1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      if (role_ == WindowRole::ProgramMain) ::PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      // FALSE objects to the end of the Windows session while an action is running.
      return runner_.Busy() ? FALSE : TRUE;
    case WM_ACTIVATE:
      // Whatever happened in the folders while the person was elsewhere; after the
      // activation, so that a message it may give has a settled window to sit on.
      if (LOWORD(wParam) != WA_INACTIVE) ::PostMessageW(Handle(), kFoldersChangedMessage, 0, 0);
      return LaidOutWindow::HandleMessage(message, wParam, lParam);
    case kFoldersChangedMessage:
      logic_->FoldersChanged();
      return 0;
    case kRefreshMessage:
      // A refresh that arrives during an action is dropped, not put off.
      if (!runner_.Busy()) logic_->RefreshLists();
      return 0;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<Path> paths;
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // The length comes without the terminating null, so one is added for the copy and cut off
        // again: a name of 4 characters gets a buffer of 5 and is resized to 4.
        std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        paths.emplace_back(name);
      }
      ::DragFinish(drop);
      // The names are copied by now, so the drop handle is already released when the logic starts,
      // however long it takes.
      if (AcceptsDrop(paths) && !runner_.Busy()) logic_->Dropped(paths);
      return 0;
    }
    case WM_LBUTTONUP: {
      // On the release, as the enlarged window then lies under the mouse.
      const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RECT picture{};
      ::GetWindowRect(Control("imgPrev"), &picture);
      ::MapWindowPoints(HWND_DESKTOP, Handle(), reinterpret_cast<POINT*>(&picture), 2);
      if (::PtInRect(&picture, p)) logic_->EnlargePreview();
      return 0;
    }
    default:
      return LaidOutWindow::HandleMessage(message, wParam, lParam);
  }
}

void Form1::OnCommand(std::string_view name, int code) {
  if (name == "FileInstall" || name == "fileUninstall") {
    // The list box sends this for the person's choice but not for LB_SETCURSEL, so SelectPackage
    // does not trigger it.
    if (code == LBN_SELCHANGE) logic_->ShowPackageInfo(name == "fileUninstall" ? PackageList::Installed
                                                                  : PackageList::Pending);
  } else if (code == BN_CLICKED) {
    if (name == "cmdInstall") logic_->Install();
    if (name == "cmdUnInstall") logic_->UnInstall();
    if (name == "cmdChar") logic_->OpenCharacterSorter();
    if (name == "cmdAdd") logic_->AddPackageClicked();
    if (name == "cmdReapply") logic_->ReapplyPackages();
    if (name == "cmdRestore") logic_->RestoreOriginals();
  }
}

void Form1::OnDrawItem(std::string_view name, const DRAWITEMSTRUCT& item) {
  if (name != "imgPrev") return;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_3DFACE));
  // Without a picture the area keeps the plain face colour just painted.
  if (picture_) picture_->Draw(item.hDC, item.rcItem);
}

bool Form1::QueryClose() { return logic_->QueryClose(); }

}  // namespace orvane::win32
