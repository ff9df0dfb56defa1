/*
 * Puts the toolkit's messages, questions, file dialogs, progress and folder watches on screen with
 * Win32 windows. Dialogs take their parent from Owner, which prefers the window set by
 * SetDialogOwner and avoids the progress window. Calls from other threads go into a queue guarded
 * by a mutex; a message to a hidden window then makes the message loop's thread run them. Folder
 * watches likewise work from timer messages, so both depend on that thread pumping its messages.
 */
#include "shell/win32/win32_host.h"

#include "shell/win32/dpi.h"
#include "shell/win32/input_box.h"
#include "shell/win32/text_win32.h"
#include "shell/win32/window.h"

namespace orvane::win32 {

// A small window over the window of the action: what it does, a bar, and Cancel
// while the action may still be cancelled; it has no close button.
class ProgressWindow : public Window {
 public:
  explicit ProgressWindow(HWND owner) {
    const int dpi = WindowDpi(owner != nullptr ? owner : ::GetActiveWindow());
    // Sizes are written for 96 dpi and scaled from there: at 144 dpi, px(360) gives 540.
    auto px = [dpi](int n) { return ::MulDiv(n, dpi, 96); };
    const SIZE size = WindowSizeFor(px(360), px(108), kStyle, 0, dpi);
    Create(L"OrvaneProgress", kAppTitle, kStyle, 0, owner, size.cx, size.cy);
    font_ = CreateLayoutFont(dpi);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    label_ =
        ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, px(12),
                          px(12), px(336), px(20), Handle(), nullptr, instance, nullptr);
    bar_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_MARQUEE, px(12),
                             px(40), px(336), px(18), Handle(), nullptr, instance, nullptr);
    cancel_ = ::CreateWindowExW(
        0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, px(260),
        px(70), px(88), px(26), Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)),
        instance, nullptr);
    for (const HWND control : {label_, cancel_}) {
      ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    ::SendMessageW(bar_, PBM_SETMARQUEE, TRUE, 30);
  }
  ~ProgressWindow() override {
    // The window goes before the font its controls use, and while this class still handles its
    // messages. Window's destructor then finds no handle left to destroy.
    if (IsOpen()) ::DestroyWindow(Handle());
    ::DeleteObject(font_);
  }

  // Ends with UpdateWindow, so the new stage is painted at once even when the action keeps the
  // thread from its message loop.
  void Show(const ProgressState& state) {
    ::SetWindowTextW(label_, DisplayText(state.stage).c_str());
    // The bar's own style bit records its mode, so the marquee is stopped or started only when the
    // mode changes, not on each update.
    const LONG_PTR style = ::GetWindowLongPtrW(bar_, GWL_STYLE);
    // A known share sets the bar on a scale of 1000: 0.25 gives position 250. Without one the
    // marquee runs.
    if (state.done) {
      if (style & PBS_MARQUEE) {
        ::SendMessageW(bar_, PBM_SETMARQUEE, FALSE, 0);
        ::SetWindowLongPtrW(bar_, GWL_STYLE, style & ~PBS_MARQUEE);
        ::SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
      }
      ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(*state.done * 1000), 0);
    } else if (!(style & PBS_MARQUEE)) {
      ::SetWindowLongPtrW(bar_, GWL_STYLE, style | PBS_MARQUEE);
      ::SendMessageW(bar_, PBM_SETMARQUEE, TRUE, 30);
    }
    ::EnableWindow(cancel_, state.cancellable ? TRUE : FALSE);
    // Placed only when it is about to appear, so later updates leave it where it has been dragged.
    if (!::IsWindowVisible(Handle())) {
      // Centred over the window it belongs to.
      RECT self{};
      RECT over{};
      ::GetWindowRect(Handle(), &self);
      const HWND owner = ::GetWindow(Handle(), GW_OWNER);
      if (owner != nullptr && ::GetWindowRect(owner, &over)) {
        // An owner 1000 wide at 100 and a window 400 wide give 100 + 600 / 2 = 400.
        const int x = over.left + ((over.right - over.left) - (self.right - self.left)) / 2;
        const int y = over.top + ((over.bottom - over.top) - (self.bottom - self.top)) / 2;
        ::SetWindowPos(Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      ::ShowWindow(Handle(), SW_SHOWNA);
    }
    ::UpdateWindow(Handle());
  }

  void Hide() { ::ShowWindow(Handle(), SW_HIDE); }
  HWND Owner() const { return ::GetWindow(Handle(), GW_OWNER); }
  HWND CancelButton() const { return cancel_; }

  std::function<void()> onCancel;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The button, and Esc through the dialog keys.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
      // A disabled Cancel is refused here too, whichever way the command came; with no onCancel
      // set, nothing happens.
      if (::IsWindowEnabled(cancel_) && onCancel) onCancel();
      return 0;
    }
    // The default handling of WM_CLOSE, which Alt+F4 sends, would destroy the window in the middle
    // of the action.
    if (message == WM_CLOSE) return 0;
    // Busy, but Cancel can be clicked.
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
      return TRUE;
    }
    return Window::HandleMessage(message, wParam, lParam);
  }

 private:
  static constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_BORDER;
  HFONT font_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  HWND cancel_ = nullptr;
};

// Runs the calls posted from other threads, from the message loop.
class PostWindow : public Window {
 public:
  static constexpr UINT kRunPosted = WM_APP + 10;
  explicit PostWindow(Win32Host& host) : host_(host) {
    // A message-only window: never shown, and there just to receive kRunPosted.
    Create(L"OrvanePosted", "", WS_POPUP, 0, HWND_MESSAGE, 0, 0);
  }
  ~PostWindow() override {
    if (IsOpen()) ::DestroyWindow(Handle());
  }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kRunPosted) return Window::HandleMessage(message, wParam, lParam);
    // As this arrives as a window message, the loop of an open message box delivers it too, so
    // posted calls can run while a dialog is up.
    host_.RunPosted();
    return 0;
  }

 private:
  Win32Host& host_;
};

namespace {

bool IsDialogBox(HWND window) {
  wchar_t name[16] = {};
  // #32770 is the system's class for dialog boxes. A longer name is cut to 15 characters, which
  // still cannot equal it.
  return ::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770";
}

// A message box that is narrower than its caption grows, its content kept centred.
void WidenForCaption(HWND box) {
  RECT r{};
  ::GetWindowRect(box, &r);
  const int width = r.right - r.left;
  const int needed = WidthForCaption(WindowText(box), WindowDpi(box));
  if (needed <= width) return;
  // The box moves left by the shift and its children move right by it, so they stay put on the
  // screen. From 300 to 400 wide, the shift is 50.
  const int shift = (needed - width) / 2;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
    // parent's client area, hence the mapping of both corners.
    RECT c{};
    ::GetWindowRect(child, &c);
    ::MapWindowPoints(HWND_DESKTOP, box, reinterpret_cast<POINT*>(&c), 2);
    ::SetWindowPos(child, nullptr, c.left + shift, c.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(box, nullptr, r.left - shift, r.top, needed, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// This hook runs after the window procedure has handled the message, so at WM_INITDIALOG the box
// has its controls and caption to measure. Other messages just pass along the chain.
LRESULT CALLBACK FitOnInit(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_INITDIALOG && IsDialogBox(call->hwnd)) {
    WidenForCaption(call->hwnd);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

struct ComScope {
  ComScope() : hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; a failed one
    // must have none.
    if (SUCCEEDED(hr)) ::CoUninitialize();
  }
  HRESULT hr;
};

// The system's open dialog: a folder, or a package file; nothing when cancelled.
std::optional<Path> OpenDialog(HWND owner, std::string_view title, const Path& start, bool folder) {
  // First in the function, so that it is destroyed last, after the dialog and the shell items are
  // released.
  const ComScope com;
  Released<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's default options are read first and added to, since SetOptions replaces the whole
  // set.
  dialog.p->GetOptions(&options);
  options |=
      FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | (folder ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST);
  dialog.p->SetOptions(options);
  dialog.p->SetTitle(DisplayText(title).c_str());
  if (!folder) {
    const COMDLG_FILTERSPEC filter[] = {
        {L"Packages and archives (*.ini, *.zip, *.7z, *.rar, *.tar)",
         L"*.ini;*.zip;*.7z;*.rar;*.tar;*.tar.gz;*.tgz;*.tar.bz2;*.tar.xz"},
        {L"Package files (*.ini)", L"*.ini"}};
    // The count must match the entries of filter.
    dialog.p->SetFileTypes(2, filter);
  }
  // A start folder the shell cannot parse is passed over, and the dialog opens where it would
  // without one.
  if (!start.empty()) {
    Released<IShellItem> at;
    if (SUCCEEDED(
            ::SHCreateItemFromParsingName(start.wstring().c_str(), nullptr, IID_PPV_ARGS(&at.p)))) {
      dialog.p->SetFolder(at.p);
    }
  }
  // Cancelling comes back as a failure code, so a cancelled dialog and one that could not open
  // give the same empty result.
  if (FAILED(dialog.p->Show(owner))) return std::nullopt;
  Released<IShellItem> result;
  if (FAILED(dialog.p->GetResult(&result.p))) return std::nullopt;
  // The shell allocates this string and leaves it to the caller to free with CoTaskMemFree.
  PWSTR name = nullptr;
  if (FAILED(result.p->GetDisplayName(SIGDN_FILESYSPATH, &name))) return std::nullopt;
  Path chosen(name);
  ::CoTaskMemFree(name);
  return chosen;
}

// Looks at its folders on a timer, from the message loop: a change notification that
// has fired counts, and the call comes on the first quiet tick after changes.
class Win32FolderWatch : public FolderWatch, public Window {
 public:
  Win32FolderWatch(const std::vector<Path>& folders, std::function<void()> changed)
      : folders_(folders), changed_(std::move(changed)) {
    Create(L"OrvaneFolderWatch", "", WS_POPUP, 0, HWND_MESSAGE, 0, 0);
    // One slot for each folder, at the same index. Open relies on this size, so it comes after the
    // assignment.
    handles_.assign(folders_.size(), INVALID_HANDLE_VALUE);
    Open();
    if (IsOpen()) ::SetTimer(Handle(), 1, kFolderWatchMilliseconds, nullptr);
  }
  ~Win32FolderWatch() override {
    if (IsOpen()) ::KillTimer(Handle(), 1);
    // A slot without a handle belongs to a folder that could not be opened and has nothing to
    // close.
    for (HANDLE h : handles_) {
      if (h != INVALID_HANDLE_VALUE) ::FindCloseChangeNotification(h);
    }
  }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_TIMER) return Window::HandleMessage(message, wParam, lParam);
    // Tries again each tick for folders without a handle, so one that is created later is picked
    // up.
    Open();
    bool changedNow = false;
    for (HANDLE& h : handles_) {
      // A wait of zero only asks whether the notification has fired and never holds up the message
      // loop.
      if (h == INVALID_HANDLE_VALUE || ::WaitForSingleObject(h, 0) != WAIT_OBJECT_0) continue;
      changedNow = true;
      // Arms the notification again; otherwise the handle would stay signalled and every tick
      // would look like a change.
      if (!::FindNextChangeNotification(h)) {
        // The folder went; it is looked for again on the next tick.
        ::FindCloseChangeNotification(h);
        h = INVALID_HANDLE_VALUE;
      }
    }
    // Changes seen on ticks 1 and 2 and none on tick 3 give one call, on tick 3. The flag is
    // cleared before the call, so a tick that arrives while changed_ pumps messages does not
    // repeat it.
    if (changedNow) {
      settling_ = true;
    } else if (settling_) {
      settling_ = false;
      changed_();
    }
    return 0;
  }

 private:
  void Open() {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (handles_[i] != INVALID_HANDLE_VALUE) continue;
      // Names created, deleted or renamed directly in the folder count; writes to a file's
      // contents and changes in subfolders do not. A failure returns INVALID_HANDLE_VALUE, which
      // keeps the slot open for the next try.
      handles_[i] = ::FindFirstChangeNotificationW(
          folders_[i].wstring().c_str(), FALSE,
          FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    }
  }

  std::vector<Path> folders_;
  std::vector<HANDLE> handles_;
  std::function<void()> changed_;
  bool settling_ = false;
};

}  // namespace

int WidthForCaption(const std::wstring& caption, int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfCaptionFont;
  if (font.lfHeight != 0) font.lfHeight = ::MulDiv(font.lfHeight, dpi, 96);
  const HFONT captionFont = ::CreateFontIndirectW(&font);
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, captionFont);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(captionFont);
  // The text, the small icon, three caption buttons and a margin of 48 at 96 dpi, which is 72 at
  // 144.
  return size.cx + SystemMetricForDpi(SM_CXSMICON, dpi) + 3 * SystemMetricForDpi(SM_CXSIZE, dpi) +
         ::MulDiv(48, dpi, 96);
}

int FittedMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT style) {
  // Set for this thread alone, where MessageBoxW creates its box, and removed once the box closes.
  // If it cannot be set, the box still shows, at the system's width.
  const HHOOK hook =
      ::SetWindowsHookExW(WH_CALLWNDPROCRET, &FitOnInit, nullptr, ::GetCurrentThreadId());
  const int answer = ::MessageBoxW(owner, text.c_str(), title.c_str(), style);
  if (hook != nullptr) ::UnhookWindowsHookEx(hook);
  return answer;
}

UINT MessageBoxStyle(Icon icon) {
  switch (icon) {
    case Icon::Critical:
      return MB_OK | MB_ICONERROR;
    case Icon::Warning:
      return MB_OK | MB_ICONWARNING;
    case Icon::Information:
      return MB_OK | MB_ICONINFORMATION;
    case Icon::None:
      break;
  }
  return MB_OK;
}

// The common controls for the windows' visual styles (the manifest asks for version
// 6): the extended classes first, as the program always did, then the progress bar of
// the progress window. A failure of either is ignored; the windows work without.
Win32Host::Win32Host() {
  INITCOMMONCONTROLSEX classes{};
  classes.dwSize = sizeof classes;  // 8: two 32-bit fields
  classes.dwICC = ICC_USEREX_CLASSES;
  static_assert(sizeof classes == 8);
  ::InitCommonControlsEx(&classes);
  INITCOMMONCONTROLSEX progress{sizeof progress, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&progress);
  // The window belongs to the thread that constructs the host, and messages reach a window on its
  // own thread. Posted calls therefore run there, so construct the host on the thread that pumps
  // messages.
  postWindow_ = std::make_unique<PostWindow>(*this);
}

// Defined here because the unique_ptr members need the complete ProgressWindow and PostWindow to
// delete them.
Win32Host::~Win32Host() = default;

HWND Win32Host::Owner() const {
  // A window set as owner but closed since is passed over in favour of the thread's active window.
  if (owner_ != nullptr && owner_->IsOpen()) return owner_->Handle();
  const HWND active = ::GetActiveWindow();
  // Not the progress window: it goes when the action ends.
  if (progress_ && progress_->IsOpen() && active == progress_->Handle()) return progress_->Owner();
  return active;
}

// Only the pointer is kept, so it must be replaced or set to null before that window object is
// destroyed. Null, or controls that are not a Window, clear the owner.
void Win32Host::SetDialogOwner(ActionControls* window) { owner_ = dynamic_cast<Window*>(window); }

void Win32Host::Post(std::function<void()> call) {
  {
    // The lock ends before the message is posted, and the call is in the queue by the time the
    // message can be handled.
    const std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
  }
  ::PostMessageW(postWindow_->Handle(), PostWindow::kRunPosted, 0, 0);
}

// Empties the whole queue for one message, so messages for calls already run find nothing and
// return.
void Win32Host::RunPosted() {
  for (;;) {
    std::function<void()> call;
    {
      const std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return;
      // Taken out of the queue and run with the lock released: a call may itself Post, which would
      // deadlock on the held mutex. What it adds runs in this same loop.
      call = std::move(posted_.front());
      posted_.pop_front();
    }
    call();
  }
}

// MWMO_INPUTAVAILABLE also counts input that was seen earlier but left in the queue; without it
// the wait could last its full time with a message pending.
void Win32Host::WaitForEvents(std::chrono::milliseconds timeout) {
  ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeout.count()), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  PumpMessages();
}

void Win32Host::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  const HWND owner = Owner();
  // With no owner to disable, MB_TASKMODAL blocks this thread's top-level windows instead.
  FittedMessageBox(owner, DisplayText(text), DisplayText(title),
                   MessageBoxStyle(icon) | (owner == nullptr ? MB_TASKMODAL : 0));
}

bool Win32Host::AskYesNo(std::string_view text, std::string_view title) {
  const HWND owner = Owner();
  // No is the default button, so Enter alone declines, and a box that fails to open counts as No.
  return FittedMessageBox(owner, DisplayText(text), DisplayText(title),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 |
                              (owner == nullptr ? MB_TASKMODAL : 0)) == IDYES;
}

std::optional<Path> Win32Host::ChooseFolder(std::string_view title, const Path& start) {
  return OpenDialog(Owner(), title, start, true);
}

std::optional<Path> Win32Host::ChoosePackageFile(std::string_view title, const Path& start) {
  return OpenDialog(Owner(), title, start, false);
}

std::unique_ptr<FolderWatch> Win32Host::WatchFolders(const std::vector<Path>& folders,
                                                     std::function<void()> changed) {
  return std::make_unique<Win32FolderWatch>(folders, std::move(changed));
}

void Win32Host::PumpEvents() { PumpMessages(); }

std::string Win32Host::AskText(std::string_view prompt, std::string_view title,
                               std::string_view preset) {
  const auto answer =
      InputBox(Owner(), DisplayText(prompt), DisplayText(title), DisplayText(preset));
  // A cancelled box and an empty answer both return an empty string.
  return answer ? TypedBytes(*answer) : std::string();
}

void Win32Host::ShowBusy(bool busy) { SetBusyCursor(busy); }

void Win32Host::ShowProgress(const ProgressState& state) {
  const HWND over = Owner();
  // A visible window is kept for the whole action, whatever Owner says now. A hidden one is reused
  // only over the same owner, because the owner is fixed at creation.
  if (!progress_ || !progress_->IsOpen() ||
      (!::IsWindowVisible(progress_->Handle()) && progress_->Owner() != over)) {
    progress_.reset();
    progress_ = std::make_unique<ProgressWindow>(over);
    // Looks up progressCancelled at the click, so a handler set or cleared after the window was
    // made still counts.
    progress_->onCancel = [this] {
      if (progressCancelled) progressCancelled();
    };
  }
  progress_->Show(state);
}

HWND Win32Host::ProgressCancelButton() const {
  return ProgressHandle() != nullptr ? progress_->CancelButton() : nullptr;
}

void Win32Host::HideProgress() {
  // Hidden rather than destroyed, so ShowProgress can use it again.
  if (progress_ && progress_->IsOpen()) progress_->Hide();
}

HWND Win32Host::ProgressHandle() const {
  return progress_ && progress_->IsOpen() && ::IsWindowVisible(progress_->Handle())
             ? progress_->Handle()
             : nullptr;
}

void Win32Host::Repaint() {
  MSG message;
  // Takes paint messages alone: clicks, keys and posted calls stay queued, so repainting in the
  // middle of an action does not start another.
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
    // Posted again for the outer loop, which would otherwise never learn of the quit taken here.
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::DispatchMessageW(&message);
  }
}

}  // namespace orvane::win32
