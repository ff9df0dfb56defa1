/*
 * Shows one picture in a borderless popup and reports clicks and Esc through the two callbacks,
 * leaving it to the owner to close it. The window starts with no size; ShowPicture places it, fits
 * the child control to it and brings it to the front. The control is owner-drawn, so painting
 * comes back to HandleMessage as WM_DRAWITEM.
 */
#include "shell/win32/frm_img_prev.h"

#include "ui/layout.h"

namespace orvane::win32 {
namespace {

constexpr int kPictureId = 100;

}  // namespace

FrmImgPrev::FrmImgPrev(HWND owner, std::function<void()> onClick, std::function<void()> onEscape)
    : onClick_(std::move(onClick)), onEscape_(std::move(onEscape)) {
  Create(L"OrvaneFrmImgPrev", kFrmImgPrevCaption, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW,
         owner, 0, 0);
  // Clicks on the picture go through to the window.
  imgPrev_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 0, 0,
                               Handle(), reinterpret_cast<HMENU>(kPictureId),
                               ::GetModuleHandleW(nullptr), nullptr);
}

// The type is written win32::Picture because the method Picture() hides the plain name in this
// class. The shared pointer keeps the picture alive while it is shown, even if the caller drops
// its own.
void FrmImgPrev::ShowPicture(std::shared_ptr<const win32::Picture> picture, const Rect& geometry) {
  picture_ = std::move(picture);
  ::SetWindowPos(Handle(), HWND_TOP, geometry.left, geometry.top, geometry.width, geometry.height,
                 SWP_SHOWWINDOW);
  ::MoveWindow(imgPrev_, 0, 0, geometry.width, geometry.height, TRUE);
  ::InvalidateRect(imgPrev_, nullptr, TRUE);
  ::SetForegroundWindow(Handle());
}

LRESULT FrmImgPrev::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONUP:
      // The callback may destroy this window, so nothing touches it afterwards.
      if (onClick_) onClick_();
      return 0;
    case WM_KEYDOWN:
      // Reached when the message loop delivers the key itself instead of turning it into IDCANCEL,
      // the case below.
      if (wParam == VK_ESCAPE && onEscape_) {
        onEscape_();
        return 0;
      }
      break;
    case WM_COMMAND:
      // Esc, as the dialog keys of the message loop deliver it.
      if (LOWORD(wParam) == IDCANCEL && lParam == 0 && onEscape_) onEscape_();
      return 0;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      ::FillRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      // Drawn over the black, which is all that shows when there is no picture.
      if (picture_) picture_->Draw(item.hDC, item.rcItem);
      return TRUE;
    }
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace orvane::win32
