#include "shell/win32/win32_host.h"

#include "shell/win32/dpi.h"
#include "shell/win32/input_box.h"
#include "shell/win32/text_win32.h"
#include "shell/win32/window.h"

namespace orvane::win32 {

// A small window over the active one that says what a slow action does, with a
// running bar; it has no close button.
class ProgressWindow : public Window {
 public:
  ProgressWindow() {
    const int dpi = WindowDpi(::GetActiveWindow());
    const SIZE size = WindowSizeFor(::MulDiv(360, dpi, 96), ::MulDiv(72, dpi, 96), kStyle, 0, dpi);
    Create(L"OrvaneProgress", kAppTitle, kStyle, 0, ::GetActiveWindow(), size.cx, size.cy);
    font_ = CreateLayoutFont(dpi);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const int margin = ::MulDiv(12, dpi, 96);
    label_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                               margin, margin, ::MulDiv(336, dpi, 96), ::MulDiv(20, dpi, 96),
                               Handle(), nullptr, instance, nullptr);
    bar_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_MARQUEE, margin,
                             ::MulDiv(40, dpi, 96), ::MulDiv(336, dpi, 96), ::MulDiv(18, dpi, 96),
                             Handle(), nullptr, instance, nullptr);
    ::SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ::SendMessageW(bar_, PBM_SETMARQUEE, TRUE, 30);
  }
  ~ProgressWindow() override {
    if (IsOpen()) ::DestroyWindow(Handle());
    ::DeleteObject(font_);
  }

  void Show(std::string_view stage) {
    ::SetWindowTextW(label_, DisplayText(stage).c_str());
    if (!::IsWindowVisible(Handle())) {
      // Centred over the window it belongs to.
      RECT self{};
      RECT over{};
      ::GetWindowRect(Handle(), &self);
      const HWND owner = ::GetWindow(Handle(), GW_OWNER);
      if (owner != nullptr && ::GetWindowRect(owner, &over)) {
        const int x = over.left + ((over.right - over.left) - (self.right - self.left)) / 2;
        const int y = over.top + ((over.bottom - over.top) - (self.bottom - self.top)) / 2;
        ::SetWindowPos(Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      ::ShowWindow(Handle(), SW_SHOWNA);
    }
    ::UpdateWindow(Handle());
  }

  void Hide() { ::ShowWindow(Handle(), SW_HIDE); }

 private:
  static constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_BORDER;
  HFONT font_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
};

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

Win32Host::Win32Host() {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&classes);
}

Win32Host::~Win32Host() = default;

void Win32Host::ShowMessage(std::string_view text, std::string_view title, Icon icon) {
  const HWND owner = ::GetActiveWindow();
  ::MessageBoxW(owner, DisplayText(text).c_str(), DisplayText(title).c_str(),
                MessageBoxStyle(icon) | (owner == nullptr ? MB_TASKMODAL : 0));
}

void Win32Host::PumpEvents() { PumpMessages(); }

std::string Win32Host::AskText(std::string_view prompt, std::string_view title,
                               std::string_view preset) {
  const auto answer =
      InputBox(::GetActiveWindow(), DisplayText(prompt), DisplayText(title), DisplayText(preset));
  return answer ? TypedBytes(*answer) : std::string();
}

bool Win32Host::AskYesNo(std::string_view question, std::string_view title) {
  const HWND owner = ::GetActiveWindow();
  return ::MessageBoxW(owner, DisplayText(question).c_str(), DisplayText(title).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 |
                           (owner == nullptr ? MB_TASKMODAL : 0)) == IDYES;
}

void Win32Host::ShowBusy(bool busy) { SetBusyCursor(busy); }

void Win32Host::ShowProgress(std::string_view stage) {
  if (!progress_ || !progress_->IsOpen()) progress_ = std::make_unique<ProgressWindow>();
  progress_->Show(stage);
}

void Win32Host::HideProgress() {
  if (progress_ && progress_->IsOpen()) progress_->Hide();
}

HWND Win32Host::ProgressHandle() const {
  return progress_ && progress_->IsOpen() && ::IsWindowVisible(progress_->Handle())
             ? progress_->Handle()
             : nullptr;
}

void Win32Host::Repaint() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::DispatchMessageW(&message);
  }
}

}  // namespace orvane::win32
