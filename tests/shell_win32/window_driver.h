#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/win32/win32_api.h"
#include "shell/win32/win32_host.h"
#include "support/recording_host.h"

// Driving the real Win32 windows by messages, and what guards the run.
namespace orvane::test {

// While it lives, a dialog box (a message box, the input box) that the test did not
// announce with Expect fails the test and is never created, so it cannot wait for
// a click that never comes. An expected one is given to its handler once it shows.
class DialogGuard {
 public:
  DialogGuard();
  ~DialogGuard();
  DialogGuard(const DialogGuard&) = delete;
  DialogGuard& operator=(const DialogGuard&) = delete;

  void Expect(std::function<void(HWND dialog)> handler);
  // Announced dialogs that never came.
  std::size_t Pending() const { return expected_.size() + (active_ ? 1 : 0); }

 private:
  static LRESULT CALLBACK Creation(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK Returned(int code, WPARAM wParam, LPARAM lParam);

  HHOOK creation_ = nullptr;
  HHOOK returned_ = nullptr;
  std::deque<std::function<void(HWND)>> expected_;
  std::function<void(HWND)> active_;
  HWND created_ = nullptr;
};

// Records what the windows say and answers their input boxes, questions and file
// dialogs from a script, in place of the real boxes; the busy cursor stays real.
class TestHost : public ScriptedToolkit<win32::Win32Host> {
 public:
  void ShowBusy(bool on) override {
    busy = on;
    Win32Host::ShowBusy(on);
  }
  bool busy = false;
};

// A JPEG of one colour, encoded by the system's imaging component.
std::string Jpeg(COLORREF color, int width = 64, int height = 36);

std::wstring Text(HWND window);
std::vector<std::wstring> Items(HWND list);
// Selects the item text of a list box as a click does: LB_SETCURSEL, then the
// notification to its parent.
void Select(HWND list, std::wstring_view text);
// A click with the mouse's left button at point (client coordinates of window).
void ClickAt(HWND window, POINT point);
// The control's rectangle in its parent's client area.
RECT ChildRect(HWND control);
// The colour at the centre of what the control paints (WM_PRINTCLIENT).
COLORREF PaintedCentre(HWND control);
// Whether two colours differ by at most tolerance in each channel.
bool Near(COLORREF a, COLORREF b, int tolerance = 24);
// Delivers the queued messages as the program's loop does.
void Pump();

}  // namespace orvane::test
