/*
 * Answers dpi questions through user32 functions looked up by name, with a fallback for each one
 * that is absent. Each lookup is kept in a function-local static, so it runs once, on first use,
 * and a null result is remembered too.
 */
#include "shell/win32/dpi.h"

#include "ui/twips.h"

namespace orvane::win32 {
namespace {

template <typename F>
F User32(const char* name) {
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name)))
                : nullptr;
}

int SystemDpi() {
  // The DC of the whole screen; it must be released. 96 stands in when there is no DC or no usable
  // value.
  const HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
  // A null window or a failed call gives 0, which leads to the system's dpi.
  const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

SIZE WindowSizeFor(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi) {
  using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = User32<AdjustFn>("AdjustWindowRectExForDpi");
  // The client area starts at 0,0 and the frame grows outwards, so left and top turn negative.
  // With an 8 pixel border on both sides, a width of 300 becomes 308 - (-8) = 316.
  RECT r{0, 0, clientWidth, clientHeight};
  if (!adjust || !adjust(&r, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
  }
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int SystemMetricForDpi(int index, int dpi) {
  using MetricFn = int(WINAPI*)(int, UINT);
  static const auto metric = User32<MetricFn>("GetSystemMetricsForDpi");
  if (metric) return metric(index, static_cast<UINT>(dpi));
  // Scales the system's value: 20 pixels at a system dpi of 96 become 30 at 144.
  return ::MulDiv(::GetSystemMetrics(index), dpi, SystemDpi());
}

HFONT CreateLayoutFont(int dpi) {
  using ParametersFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
  static const auto parameters = User32<ParametersFn>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  const bool got = parameters ? parameters(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                           static_cast<UINT>(dpi)) != FALSE
                              : ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                                        &metrics, 0) != FALSE;
  LOGFONTW font = got ? metrics.lfMessageFont : LOGFONTW{};
  if (!got) ::lstrcpynW(font.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
  // A negative height asks for the character height without internal leading: 9 points at 96 dpi
  // give -12. The caller owns the returned font and must delete it.
  font.lfHeight = -::MulDiv(kLayoutFontPoints, dpi, 72);
  font.lfWidth = 0;
  return ::CreateFontIndirectW(&font);
}

}  // namespace orvane::win32
