#pragma once

#include <memory>

#include "shell/win32/window.h"
#include "ui/frm_char.h"

namespace orvane::win32 {

// The character content ID sorter window in Win32; what it does is orvane::FrmChar.
// A click on an item of lstChar, or Enter on the selected one, edits it.
class FrmChar : public LaidOutWindow, public FrmCharView {
 public:
  explicit FrmChar(ActionRunner& runner);
  ~FrmChar() override;

  orvane::FrmChar& Logic() { return *logic_; }

  void ShowItems(const std::vector<std::string>& items) override;
  void EnableActionControls(bool enabled) override;

 protected:
  void OnCommand(std::string_view name, int code) override;
  bool QueryClose() override;

 private:
  static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self);

  std::unique_ptr<orvane::FrmChar> logic_;
};

}  // namespace orvane::win32
