#pragma once

#include <memory>

#include "shell/win32/frm_char.h"
#include "shell/win32/frm_img_prev.h"
#include "shell/win32/picture.h"
#include "shell/win32/window.h"
#include "ui/form1.h"

namespace orvane::win32 {

// Whether a window is the program's main one: that one ends the message loop when it
// is destroyed (a test's window does not).
enum class WindowRole { Window, ProgramMain };

// The main window in Win32; what it does is orvane::Form1.
class Form1 : public LaidOutWindow, public Form1View {
 public:
  // The window with both lists filled, hidden until Show.
  explicit Form1(ActionRunner& runner, WindowRole role = WindowRole::Window);
  ~Form1() override;

  orvane::Form1& Logic() { return *logic_; }
  // The open enlarged preview and sorter, else null.
  FrmImgPrev* EnlargedPreview() const;
  FrmChar* CharacterSorter() const;
  // The picture imgPrev shows, else null.
  const Picture* PreviewPicture() const { return picture_.get(); }

  void ShowPackageNames(PackageList which, const std::vector<std::string>& names) override;
  int SelectedPackage(PackageList which) const override;
  void SelectPackage(PackageList which, int index) override;
  bool FilesOnly() const override;
  void ShowDescription(std::string_view text) override;
  bool ShowPreview(std::string_view jpeg) override;
  Rect Screen() const override;
  void ShowEnlargedPreview(const Rect& geometry) override;
  void CloseEnlargedPreview() override;
  bool SorterOpen() const override;
  orvane::FrmChar& OpenSorter() override;
  void RaiseSorter() override;
  bool CloseSorter() override;
  void ShowCaption(std::string_view caption) override;
  void ShowAttention(std::string_view text) override;
  void CloseWindow() override;
  void EnableActionControls(bool enabled) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand(std::string_view name, int code) override;
  void OnDrawItem(std::string_view name, const DRAWITEMSTRUCT& item) override;
  bool QueryClose() override;

 private:
  HWND List(PackageList which) const;

  ActionRunner& runner_;
  WindowRole role_;
  std::shared_ptr<const Picture> picture_;
  std::unique_ptr<FrmImgPrev> enlarged_;
  std::unique_ptr<FrmChar> sorter_;
  std::unique_ptr<orvane::Form1> logic_;
};

}  // namespace orvane::win32
