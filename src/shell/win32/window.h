#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/win32/win32_api.h"
#include "ui/layout.h"

namespace orvane::win32 {

// A top-level window of the program whose procedure forwards to this object. The
// object outlives its window: closing destroys the window, not the object.
class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const { return hwnd_; }
  bool IsOpen() const { return hwnd_ != nullptr; }

 protected:
  Window() = default;

  // Creates the window (hidden) of the class className, registered on first use.
  void Create(const wchar_t* className, std::string_view caption, DWORD style, DWORD exStyle,
              HWND owner, int width, int height);

  // A message for this window; the base handles the busy cursor.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Called once the window is gone.
  virtual void OnDestroyed() {}

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
};

// A window with the controls of a layout table, placed in twips at the window's dpi
// and again when the dpi changes. Control IDs follow the table from kFirstControlId;
// the tab order is the table's.
class LaidOutWindow : public Window {
 public:
  static constexpr int kFirstControlId = 100;

  // The control of that name in the layout (null before the window is made); a name
  // the layout does not have throws std::logic_error.
  HWND Control(std::string_view name) const;
  const WindowLayout& Layout() const { return layout_; }
  // The dpi of the window's screen, and the one its layout is drawn at: lower where
  // the window would not fit the screen's work area otherwise.
  int Dpi() const { return dpi_; }
  int LayoutDpi() const { return layoutDpi_; }
  void Show(int how = SW_SHOW);
  void BringForward();

 protected:
  LaidOutWindow(const WindowLayout& layout, const wchar_t* className, DWORD style, HWND owner);
  ~LaidOutWindow() override;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // WM_COMMAND of the control name.
  virtual void OnCommand(std::string_view /*name*/, int /*code*/) {}
  // WM_DRAWITEM of the control name.
  virtual void OnDrawItem(std::string_view /*name*/, const DRAWITEMSTRUCT& /*item*/) {}
  // Whether WM_CLOSE may destroy the window.
  virtual bool QueryClose() { return true; }

  // Enables or disables the named controls; focus on a control being disabled comes
  // back to it when it is enabled again.
  void EnableControls(std::initializer_list<std::string_view> names, bool enabled);

 private:
  void PlaceControls();
  // The frame as the system draws it now.
  SIZE FrameSize() const;
  void FitLayoutDpi(HMONITOR monitor);
  SIZE WindowSizeForLayout() const;
  void FitWindowToLayout(const RECT* suggested);
  std::string_view NameOf(int id) const;

  const WindowLayout& layout_;
  std::vector<HWND> controls_;
  int dpi_ = 96;
  int layoutDpi_ = 96;
  HFONT font_ = nullptr;
  HWND lastFocus_ = nullptr;
  HWND disabledFocus_ = nullptr;
};

// Sent to a program window when the person presses F5 in it.
inline constexpr UINT kRefreshMessage = WM_APP + 1;

// Whether the busy cursor shows over the program's windows.
void SetBusyCursor(bool busy);

// Lets the program's windows handle keyboard navigation (Tab, access letters) and F5
// of message; false when message is not theirs to handle.
bool HandleDialogKeys(MSG& message);

// Delivers the queued messages; a WM_QUIT among them is posted again for the main loop.
void PumpMessages();

// The main loop, until WM_QUIT; returns its exit code.
int RunMessageLoop();

}  // namespace orvane::win32
