/*
 * Ties C++ window objects to Win32 windows, builds windows from layouts and runs the message
 * loops. Create passes the object through WM_NCCREATE; from then until WM_NCDESTROY, Procedure
 * hands the window's messages to the object's virtual HandleMessage. A laid-out window first
 * settles the dpi its layout is drawn at, then places its controls, then sizes itself, in that
 * order both at construction and on a dpi change. The loops offer key messages to HandleDialogKeys
 * before dispatching them, and one busy flag sets the cursor for the windows that leave
 * WM_SETCURSOR to Window.
 */
#include "shell/win32/window.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "shell/win32/dpi.h"
#include "shell/win32/text_win32.h"

namespace orvane::win32 {
namespace {

// HandleDialogKeys serves only top-level windows whose class name starts with this, so a class
// registered under another name gets no Tab, Enter or F5 handling.
constexpr std::wstring_view kClassPrefix = L"Orvane";
constexpr int kIconId = 1;

bool busyCursor = false;

void RegisterOnce(const wchar_t* className, WNDPROC procedure) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A class can be registered once in a process; later windows of the same class use the first
  // registration.
  if (::GetClassInfoExW(instance, className, &existing)) return;
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = procedure;
  c.hInstance = instance;
  c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour stands in for a brush as its index plus one.
  c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
  c.lpszClassName = className;
  // The program's icon from its resources; a program without them (a test) gets the
  // system's.
  c.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0,
                                            LR_DEFAULTSIZE | LR_SHARED));
  // Shared icons belong to the system, so nothing here destroys them.
  c.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXSMICON),
                                              ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  if (c.hIcon == nullptr) c.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  ::RegisterClassExW(&c);
}

bool IsProgramWindow(HWND window) {
  wchar_t name[64] = {};
  return ::GetClassNameW(window, name, 64) > 0 && std::wstring_view(name).starts_with(kClassPrefix);
}

RECT WorkArea(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // If the monitor cannot be queried, the primary monitor's work area serves.
  if (!::GetMonitorInfoW(monitor, &info))
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  return info.rcWork;
}

Rect FromRECT(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

struct ControlClass {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

// Gives only what differs between kinds; the constructor of LaidOutWindow adds WS_CHILD and
// WS_VISIBLE.
ControlClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::Button:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::CheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::PackageList:
    case ControlKind::ListBox:
      return {L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::Picture:
      // Clicks go through to the window, which acts on the button's release.
      return {L"STATIC", SS_OWNERDRAW, 0};
    case ControlKind::TextBox:
      return {L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
  }
  return {L"STATIC", 0, 0};
}

// The width a check box needs for its box and text in font.
int CheckBoxTextWidth(HWND control, HFONT font, int dpi) {
  const std::wstring text = WindowText(control);
  const HDC dc = ::GetDC(control);
  if (dc == nullptr) return 0;
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  // Text, check mark and a gap of 8 at 96 dpi, which is 12 at 144.
  return size.cx + SystemMetricForDpi(SM_CXMENUCHECK, dpi) + ::MulDiv(8, dpi, 96);
}

// Whether the text of a multi-line edit, wrapped at its width now, is taller than it.
bool TextOverflows(HWND box) {
  // Counts lines as wrapped, so the answer depends on the box's present width and font.
  const auto lines = static_cast<int>(::SendMessageW(box, EM_GETLINECOUNT, 0, 0));
  RECT format{};
  ::SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  const HDC dc = ::GetDC(box);
  if (dc == nullptr) return false;
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(box, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(box, dc);
  // Ten lines of 16 pixels need 160, so a text area 150 high overflows and one 160 high does not.
  return metrics.tmHeight > 0 && lines * metrics.tmHeight > format.bottom - format.top;
}

// The description box has its scroll bar only while its text needs one: measured
// without it, as the text wraps wider then.
void FitScrollBar(HWND box) {
  // Showing or hiding the bar resizes the client area, and the WM_SIZE that follows comes back
  // here through TextBoxProcedure. The flag stops that recursion.
  static bool fitting = false;
  if (fitting) return;
  fitting = true;
  ::ShowScrollBar(box, SB_VERT, FALSE);
  if (TextOverflows(box)) ::ShowScrollBar(box, SB_VERT, TRUE);
  fitting = false;
}

// A read-only description box has nothing to type: Tab moves on, as from other
// controls, and Enter and Escape belong to the window.
LRESULT CALLBACK TextBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR /*data*/) {
  switch (message) {
    case WM_GETDLGCODE:
      // With these bits cleared, IsDialogMessageW keeps Tab, Enter and Escape for itself instead
      // of passing them to the edit.
      return ::DefSubclassProc(box, message, wParam, lParam) & ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
    case WM_SETTEXT:
    case WM_SETFONT:
    case WM_SIZE: {
      // The edit handles the message first, so the measuring sees the new text, font or size.
      const LRESULT result = ::DefSubclassProc(box, message, wParam, lParam);
      FitScrollBar(box);
      return result;
    }
    // The subclass is taken off before the window is gone; the message still goes on to the edit
    // below.
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(box, &TextBoxProcedure, id);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

// By now the derived parts are gone, so messages sent during this destruction reach only Window's
// handlers. A class that needs its own handling, or whose controls use a font it owns, destroys
// the window in its own destructor.
Window::~Window() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

// The handle is not taken from the return value: Procedure stores it in hwnd_ during WM_NCCREATE,
// so handlers can use it while creation is still running. If creation fails, hwnd_ is null
// afterwards.
void Window::Create(const wchar_t* className, std::string_view caption, DWORD style, DWORD exStyle,
                    HWND owner, int width, int height) {
  RegisterOnce(className, &Window::Procedure);
  ::CreateWindowExW(exStyle, className, DisplayText(caption).c_str(), style, CW_USEDEFAULT,
                    CW_USEDEFAULT, width, height, owner, nullptr, ::GetModuleHandleW(nullptr),
                    this);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // While the flag is set, TRUE ends the search for a cursor, so child controls do not put back
  // their own.
  if (message == WM_SETCURSOR && busyCursor) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    // The last argument of CreateWindowExW arrives here; keeping it in the window's user data lets
    // later messages find the object.
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = window;
  } else {
    self = reinterpret_cast<Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // Some messages, such as the first WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is
  // attached yet.
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Both links are cut before the default handling, which therefore uses the window parameter.
    // OnDestroyed comes last, and self is not touched after it.
    self->hwnd_ = nullptr;
    const LRESULT result = ::DefWindowProcW(window, message, wParam, lParam);
    self->OnDestroyed();
    return result;
  }
  return self->HandleMessage(message, wParam, lParam);
}

LaidOutWindow::LaidOutWindow(const WindowLayout& layout, const wchar_t* className, DWORD style,
                             HWND owner)
    : layout_(layout) {
  Create(className, layout.caption, style, 0, owner, CW_USEDEFAULT, CW_USEDEFAULT);
  // A window that could not be created keeps controls_ empty, and Control then answers null for
  // names in the layout.
  if (!IsOpen()) return;
  dpi_ = WindowDpi(Handle());
  // Needs the real window, whose frame is measured to see what room the layout has.
  FitLayoutDpi(::MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY));
  // Ids run in layout order, so the control at index i has id kFirstControlId + i; NameOf reverses
  // this.
  int id = kFirstControlId;
  for (const ControlLayout& control : layout_.controls) {
    const ControlClass c = ClassOf(control.kind);
    // Created with no size, which PlaceControls supplies. A failed creation is stored as null too,
    // which keeps the indexes in step with layout_.controls.
    controls_.push_back(::CreateWindowExW(c.exStyle, c.className, DisplayText(control.text).c_str(),
                                          WS_CHILD | WS_VISIBLE | c.style, 0, 0, 0, 0, Handle(),
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)),
                                          ::GetModuleHandleW(nullptr), nullptr));
    if (control.kind == ControlKind::TextBox) {
      ::SetWindowSubclass(controls_.back(), &TextBoxProcedure, 1, 0);
      FitScrollBar(controls_.back());
    }
  }
  PlaceControls();
  FitWindowToLayout(nullptr);
}

LaidOutWindow::~LaidOutWindow() {
  // Done here rather than left to Window, so that the controls are gone before their font is
  // deleted.
  if (IsOpen()) ::DestroyWindow(Handle());
  if (font_ != nullptr) ::DeleteObject(font_);
}

HWND LaidOutWindow::Control(std::string_view name) const {
  for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
    if (layout_.controls[i].name != name) continue;
    // controls_ is shorter than the layout while the constructor is still adding to it.
    return i < controls_.size() ? controls_[i] : nullptr;
  }
  // A misspelt name is a mistake of the program, not a control that is missing.
  throw std::logic_error(std::string(layout_.name) + " has no control " + std::string(name));
}

std::string_view LaidOutWindow::NameOf(int id) const {
  const int index = id - kFirstControlId;
  // An id outside the layout gives an empty name, which the message handlers take as nothing to
  // do.
  if (index < 0 || static_cast<std::size_t>(index) >= layout_.controls.size()) return {};
  return layout_.controls[static_cast<std::size_t>(index)].name;
}

void LaidOutWindow::Show(int how) {
  ::ShowWindow(Handle(), how);
  ::UpdateWindow(Handle());
}

void LaidOutWindow::BringForward() {
  if (::IsIconic(Handle())) ::ShowWindow(Handle(), SW_RESTORE);
  ::ShowWindow(Handle(), SW_SHOW);
  ::SetForegroundWindow(Handle());
}

void LaidOutWindow::PlaceControls() {
  const HFONT font = CreateLayoutFont(layoutDpi_);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlLayout& control = layout_.controls[i];
    Rect r = ControlPixels(layout_, control, layoutDpi_);
    // Such a control takes its width from its text as measured in the new font, not from the
    // layout's rectangle alone.
    if (control.growTwips > 0) {
      r.width = ControlWidthForText(control, CheckBoxTextWidth(controls_[i], font, layoutDpi_),
                                    layoutDpi_);
    }
    ::SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::MoveWindow(controls_[i], r.left, r.top, r.width, r.height, TRUE);
  }
  // The old font is deleted only now that each control has been given the new one; earlier, they
  // would hold a dead handle.
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

SIZE LaidOutWindow::FrameSize() const {
  RECT window{};
  RECT client{};
  ::GetWindowRect(Handle(), &window);
  ::GetClientRect(Handle(), &client);
  // A client rectangle starts at 0, 0, so its right and bottom are its width and height.
  return SIZE{(window.right - window.left) - client.right,
              (window.bottom - window.top) - client.bottom};
}

void LaidOutWindow::FitLayoutDpi(HMONITOR monitor) {
  const SIZE frame = FrameSize();
  // dpi_ stays the window's real value, while layoutDpi_ is the one the layout is drawn at and may
  // differ to suit the work area. Controls, fonts and window size must all use layoutDpi_ to
  // match.
  layoutDpi_ = FittingDpi(layout_, dpi_, FromRECT(WorkArea(monitor)), frame.cx, frame.cy);
}

SIZE LaidOutWindow::WindowSizeForLayout() const {
  const SIZE frame = FrameSize();
  return SIZE{TwipsToPixels(layout_.clientWidthTwips, layoutDpi_) + frame.cx,
              TwipsToPixels(layout_.clientHeightTwips, layoutDpi_) + frame.cy};
}

void LaidOutWindow::FitWindowToLayout(const RECT* suggested) {
  const SIZE size = WindowSizeForLayout();
  RECT now{};
  ::GetWindowRect(Handle(), &now);
  // Only the position is taken from this rectangle; the size comes from the layout, even when the
  // system suggests another.
  const RECT& at = suggested != nullptr ? *suggested : now;
  // Where the system placed it, moved as far as needed to lie on the work area.
  const HMONITOR monitor = ::MonitorFromRect(&at, MONITOR_DEFAULTTONEAREST);
  const Rect r = KeepInWorkArea({at.left, at.top, size.cx, size.cy}, FromRECT(WorkArea(monitor)));
  ::SetWindowPos(Handle(), nullptr, r.left, r.top, r.width, r.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void LaidOutWindow::EnableControls(std::initializer_list<std::string_view> names, bool enabled) {
  for (std::string_view name : names) {
    const HWND control = Control(name);
    // Checked before disabling, as a disabled control can no longer take keys. The control is
    // remembered so that enabling can return the focus to it.
    if (!enabled && ::GetFocus() == control) disabledFocus_ = control;
    ::EnableWindow(control, enabled);
  }
  // Focus goes back only if this window is active and no other control has taken it meanwhile. The
  // memory is cleared either way, but kept while the control is still disabled.
  if (enabled && disabledFocus_ != nullptr && ::IsWindowEnabled(disabledFocus_)) {
    const HWND focus = ::GetFocus();
    if (::GetActiveWindow() == Handle() && (focus == nullptr || focus == Handle())) {
      ::SetFocus(disabledFocus_);
    }
    disabledFocus_ = nullptr;
  }
}

LRESULT LaidOutWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // A notification from a control carries its handle here; the commands made from Enter and
      // Escape by the dialog keys may not.
      if (lParam != 0) {
        if (const std::string_view name = NameOf(id); !name.empty()) {
          OnCommand(name, HIWORD(wParam));
        }
      } else if (id == IDOK) {
        // Enter: the focused push button, as in a dialog box.
        const HWND focus = ::GetFocus();
        // The dialog code tells a push button from a check box, list or edit, where Enter does
        // nothing.
        if (focus != nullptr && ::GetParent(focus) == Handle() &&
            (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
          ::SendMessageW(focus, BM_CLICK, 0, 0);
        }
      }
      return 0;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (const std::string_view name = NameOf(static_cast<int>(item.CtlID)); !name.empty()) {
        OnDrawItem(name, item);
      }
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      // The description box reads as text, not as a disabled control.
      const auto control = reinterpret_cast<HWND>(lParam);
      const std::string_view name = NameOf(::GetDlgCtrlID(control));
      // A read-only edit asks for its colours with this message, as labels do, so the kind
      // decides. The brush returned is the system's and is not to be deleted.
      if (!name.empty() && orvane::Control(layout_, name).kind == ControlKind::TextBox) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    }
    case WM_DPICHANGED:
      dpi_ = HIWORD(wParam);
      // The steps build on each other: the new dpi_ and monitor give layoutDpi_, which sizes the
      // controls and then the window.
      FitLayoutDpi(
          ::MonitorFromRect(reinterpret_cast<const RECT*>(lParam), MONITOR_DEFAULTTONEAREST));
      PlaceControls();
      FitWindowToLayout(reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETMINMAXINFO: {
      // The layout fixes the size, even where it exceeds the screen.
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const SIZE size = WindowSizeForLayout();
      // Only ever raises the limit: a system maximum of 1920 becomes 2100 for a window 2100 wide
      // and stays 1920 for a smaller one.
      info->ptMaxTrackSize.x = std::max(info->ptMaxTrackSize.x, size.cx);
      info->ptMaxTrackSize.y = std::max(info->ptMaxTrackSize.y, size.cy);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // The focus is still on the old control at this point, so it can be noted for the next
        // activation.
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(Handle(), focus)) lastFocus_ = focus;
      } else {
        // The remembered control may have been disabled or destroyed since; the first tab stop
        // then takes the focus. Returning without the default handling keeps the focus from going
        // to the window itself.
        const bool usable = lastFocus_ != nullptr && ::IsChild(Handle(), lastFocus_) &&
                            ::IsWindowEnabled(lastFocus_);
        const HWND focus = usable ? lastFocus_ : ::GetNextDlgTabItem(Handle(), nullptr, FALSE);
        if (focus != nullptr) ::SetFocus(focus);
      }
      return 0;
    case WM_CLOSE:
      // A refusal from QueryClose leaves the window open, since the message goes no further.
      if (QueryClose()) ::DestroyWindow(Handle());
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void SetBusyCursor(bool busy) {
  // An unchanged state returns early, so repeated calls leave the mouse alone.
  if (busy == busyCursor) return;
  busyCursor = busy;
  ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
  // The window under the mouse chooses its cursor again.
  POINT p{};
  // Setting the pointer where it already is makes the system ask for the cursor, without waiting
  // for the mouse to move.
  if (::GetCursorPos(&p)) ::SetCursorPos(p.x, p.y);
}

// True means the message has been dealt with and must not be translated or dispatched again;
// IsDialogMessageW does both itself.
bool HandleDialogKeys(MSG& message) {
  if (message.hwnd == nullptr || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
    return false;
  }
  const HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
  if (root == nullptr || !IsProgramWindow(root)) return false;
  // F5 goes to the top-level window whichever control has the focus.
  if (message.message == WM_KEYDOWN && message.wParam == VK_F5) {
    ::SendMessageW(root, kRefreshMessage, 0, 0);
    return true;
  }
  return ::IsDialogMessageW(root, &message) != FALSE;
}

// Handles what is in the queue and returns without waiting. A quit is posted again, so that the
// outer loop ends too.
void PumpMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (!HandleDialogKeys(message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

int RunMessageLoop() {
  MSG message;
  // Zero means WM_QUIT, whose wParam is the exit code; a failure is -1, so testing for more than
  // zero ends the loop on both.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!HandleDialogKeys(message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

}  // namespace orvane::win32
