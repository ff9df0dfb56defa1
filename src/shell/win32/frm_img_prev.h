#pragma once

#include <functional>
#include <memory>

#include "shell/win32/picture.h"
#include "shell/win32/window.h"
#include "ui/twips.h"

namespace orvane::win32 {

// The enlarged preview: borderless, not in the taskbar, above its owner; reports a
// click on it or on its picture, and Esc.
class FrmImgPrev : public Window {
 public:
  FrmImgPrev(HWND owner, std::function<void()> onClick, std::function<void()> onEscape);

  // Shows picture stretched over geometry (screen coordinates).
  void ShowPicture(std::shared_ptr<const Picture> picture, const Rect& geometry);

  HWND Picture() const { return imgPrev_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::function<void()> onClick_;
  std::function<void()> onEscape_;
  std::shared_ptr<const win32::Picture> picture_;
  HWND imgPrev_ = nullptr;
};

}  // namespace orvane::win32
