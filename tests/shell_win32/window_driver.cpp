/*
 * Drives real Win32 windows for tests and keeps an unplanned dialog box from stalling the run.
 * DialogGuard hooks the current thread twice: Creation sees a dialog box being made and takes the
 * next announced handler, and Returned runs that handler once WM_INITDIALOG has been processed, or
 * fails the test and ends the box. The free functions send messages straight to controls and read
 * back text, rectangles and painted colours, while Jpeg makes picture data through WIC.
 */
#include "window_driver.h"

#include <gtest/gtest.h>

#include "shell/win32/text_win32.h"
#include "shell/win32/window.h"

namespace orvane::test {
namespace {

// Hook procedures get no user data, so they find the guard here. One pointer serves one guard: a
// second would replace it, and the first destructor to run would clear it for both, so guards must
// not overlap.
DialogGuard* activeGuard = nullptr;

bool IsDialogClass(HWND window) {
  wchar_t name[16] = {};
  return ::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770";
}

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

}  // namespace

DialogGuard::DialogGuard() {
  activeGuard = this;
  const DWORD thread = ::GetCurrentThreadId();
  creation_ = ::SetWindowsHookExW(WH_CBT, &DialogGuard::Creation, nullptr, thread);
  // This hook fires after the window procedure has handled a message, so the dialog has set up its
  // controls by the time a handler sees it.
  returned_ = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &DialogGuard::Returned, nullptr, thread);
  EXPECT_TRUE(creation_ != nullptr && returned_ != nullptr);
}

DialogGuard::~DialogGuard() {
  if (creation_) ::UnhookWindowsHookEx(creation_);
  if (returned_) ::UnhookWindowsHookEx(returned_);
  activeGuard = nullptr;
  EXPECT_EQ(Pending(), 0u) << "an expected dialog box never showed";
}

// Handlers are taken in the order they were announced, at window creation, so announce each one
// before the code that opens its box.
void DialogGuard::Expect(std::function<void(HWND)> handler) {
  expected_.push_back(std::move(handler));
}

LRESULT CALLBACK DialogGuard::Creation(int code, WPARAM wParam, LPARAM lParam) {
  DialogGuard* guard = activeGuard;
  const auto window = reinterpret_cast<HWND>(wParam);
  if (guard != nullptr && code == HCBT_CREATEWND && IsDialogClass(window)) {
    guard->created_ = window;
    if (!guard->expected_.empty()) {
      // Held here until WM_INITDIALOG. Pending counts it meanwhile, so a box that was created but
      // never initialised is still reported.
      guard->active_ = std::move(guard->expected_.front());
      guard->expected_.pop_front();
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK DialogGuard::Returned(int code, WPARAM wParam, LPARAM lParam) {
  DialogGuard* guard = activeGuard;
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (guard != nullptr && code == HC_ACTION && call->message == WM_INITDIALOG &&
      call->hwnd == guard->created_) {
    guard->created_ = nullptr;
    if (guard->active_) {
      // Moved out and cleared before the call, because the handler may itself open another dialog
      // box, which sets created_ and active_ anew.
      auto handler = std::move(guard->active_);
      guard->active_ = nullptr;
      handler(call->hwnd);
    } else {
      // Filled, so it can say what it is; ended before it waits for anyone.
      const HWND text = ::GetDlgItem(call->hwnd, 0xFFFF);
      ADD_FAILURE() << "a dialog box the test did not expect: \""
                    << win32::TypedBytes(Text(call->hwnd)) << "\" "
                    << (text != nullptr ? win32::TypedBytes(Text(text)) : std::string());
      ::EndDialog(call->hwnd, IDCANCEL);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

std::string Jpeg(COLORREF color, int width, int height) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string bytes;
  {
    // The inner block releases these interfaces before CoUninitialize runs.
    Released<IWICImagingFactory> factory;
    Released<IStream> stream;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 3);
    // COLORREF keeps red in its low byte, while the 24bppBGR format wants blue first. Rows carry
    // no padding: 64 x 36 pixels take 6912 bytes, 192 per row.
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = GetBValue(color);
      pixels[i + 1] = GetGValue(color);
      pixels[i + 2] = GetRValue(color);
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // Each step uses what earlier ones made, and && stops at the first failure. The frame must be
    // committed before the encoder.
    const bool ok =
        SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IWICImagingFactory,
                                     reinterpret_cast<void**>(&factory.p))) &&
        SUCCEEDED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream.p)) &&
        SUCCEEDED(factory.p->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder.p)) &&
        SUCCEEDED(encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder.p->CreateNewFrame(&frame.p, &options.p)) &&
        SUCCEEDED(frame.p->Initialize(options.p)) &&
        SUCCEEDED(frame.p->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
        SUCCEEDED(frame.p->SetPixelFormat(&format)) &&
        SUCCEEDED(frame.p->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 3,
                                       static_cast<UINT>(pixels.size()), pixels.data())) &&
        SUCCEEDED(frame.p->Commit()) && SUCCEEDED(encoder.p->Commit());
    EXPECT_TRUE(ok) << "the JPEG encoder failed";
    STATSTG stat{};
    if (ok && SUCCEEDED(stream.p->Stat(&stat, STATFLAG_NONAME))) {
      bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
      const LARGE_INTEGER start{};
      ULONG read = 0;
      stream.p->Seek(start, STREAM_SEEK_SET, nullptr);
      stream.p->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
      bytes.resize(read);
    }
  }
  // S_FALSE, for COM already initialised on this thread, also counts as success and needs its own
  // CoUninitialize.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return bytes;
}

std::wstring Text(HWND window) {
  const auto length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  // One more for the terminating NUL, which WM_GETTEXT writes but does not count in its result:
  // for "abc" the buffer is 4 and n is 3.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto n =
      ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::vector<std::wstring> Items(HWND list) {
  std::vector<std::wstring> items;
  const auto count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring item(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1,
                      L'\0');
    const auto n = ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(n));
    items.push_back(item);
  }
  return items;
}

void Select(HWND list, std::wstring_view text) {
  const std::wstring wanted(text);
  const auto index = ::SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(wanted.c_str()));
  // On failure this returns from Select only, and the calling test goes on. LB_SETCURSEL sends no
  // LBN_SELCHANGE by itself, so the parent is told separately below.
  ASSERT_NE(index, LB_ERR) << win32::TypedBytes(wanted);
  ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void ClickAt(HWND window, POINT point) {
  const LPARAM at = MAKELPARAM(point.x, point.y);
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(window, WM_LBUTTONUP, 0, at);
}

RECT ChildRect(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

COLORREF PaintedCentre(HWND control) {
  RECT client{};
  ::GetClientRect(control, &client);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  // A negative height makes the rows run from the top down, so pixel (x, y) is at y * width + x:
  // in a 100 x 40 control the centre is index 20 * 100 + 50 = 2050.
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  ::GdiFlush();
  const DWORD bgra = static_cast<const DWORD*>(
      bits)[static_cast<std::size_t>(client.bottom / 2) * client.right + client.right / 2];
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  // The DIB pixel has blue in its low byte where COLORREF has red: 0x00112233 becomes 0x00332211.
  return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

// The limit is inclusive and all three channels must pass: with a tolerance of 24, 200 matches 224
// but not 225.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

void Pump() { win32::PumpMessages(); }

}  // namespace orvane::test
