/*
 * Checks the Win32 windows by their real state: positions, styles, texts, painted colours, focus
 * and owners, along with the files that the actions change. The Win32ShellTest fixture holds the
 * game folder, a host that records messages and questions, and a guard for dialog boxes. A test
 * fills the folder, calls Open, then acts through window messages; a sent message is finished when
 * the call returns, while a posted one needs test::Pump. Answers and dialog handlers are set
 * before the action that asks for them, since that action does not return until it has its answer.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "shell/win32/form1.h"
#include "shell/win32/frm_char.h"
#include "shell/win32/frm_img_prev.h"
#include "shell/win32/input_box.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/text_win32.h"
#include "shell/win32/win32_host.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"
#include "support/tool_double.h"
#include "ui/form1.h"
#include "ui/action_runner.h"
#include "ui/layout.h"
#include "ui/start_up.h"
#include "window_driver.h"
#include "platform/game_folder.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::wstring>;

// The two picture colours are far apart, so a preview left over from another package cannot pass
// for the expected one.
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);

// Writes a rectangle as position and size, the form in which Rect holds it, for failure texts:
// edges 10, 20, 110, 50 give "{10, 20, 100 x 30}".
std::string Show(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top) + "}";
}

// Compares edges with a position and size, to the pixel: a RECT of 10, 20, 110, 50 matches a Rect
// at 10, 20 with width 100 and height 30.
bool Same(const RECT& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right - a.left == b.width &&
         a.bottom - a.top == b.height;
}

// The buffer takes 63 characters and the terminator, enough for the system class names compared
// with it.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// Reads the style at each call, so a check sees bits that the window has changed since it was
// made.
LONG_PTR Style(HWND window) { return ::GetWindowLongPtrW(window, GWL_STYLE); }

// Googletest makes a new fixture for each test, so recorded messages and queued answers do not
// pass from one test to the next.
class Win32ShellTest : public ::testing::Test {
 protected:
  // The main window on the game folder as built so far, shown as the program shows it.
  win32::Form1& Open() {
    // The folder must be filled before this point if the window is to list its content from the
    // start. The runner is made first because the form is built on it.
    runner_ = std::make_unique<ActionRunner>(game.Game(), host);
    form_ = std::make_unique<win32::Form1>(*runner_);
    form_->Show(SW_SHOWNORMAL);
    // Handles what showing the window has queued, so a test starts from a settled window.
    test::Pump();
    // The reference is good until form_ is reset in TearDown or replaced by another call.
    return *form_;
  }
  HWND In(const win32::LaidOutWindow& window, std::string_view name) {
    const HWND control = window.Control(name);
    // An EXPECT, because googletest's ASSERT macros cannot be used in a function that returns a
    // value; the null handle is passed on after the failure is recorded.
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  void TearDown() override {
    // The form goes before the runner it was built on. The pump afterwards clears messages still
    // queued on the thread, which the next test would otherwise receive.
    form_.reset();
    runner_.reset();
    test::Pump();
  }

  // The game folder, the host and the guard are declared above the runner and the form, so they
  // are destroyed after them.
  test::GameBuilder game;
  test::TestHost host;
  test::DialogGuard guard;
  std::unique_ptr<ActionRunner> runner_;
  std::unique_ptr<win32::Form1> form_;
};

// Every control of a laid-out window: its class, text and rectangle at the window's dpi.
void ExpectLayout(const win32::LaidOutWindow& window, int dpi) {
  // The argument dpi is what the window was told; the dpi its controls are laid out at may be
  // lower and is looked up further down.
  const WindowLayout& layout = window.Layout();
  SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(dpi) + " dpi");
  EXPECT_EQ(window.Dpi(), dpi);
  // The layout's own dpi, unless the window would not fit the work area at it.
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size is set first.
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(window.Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  RECT frame{};
  ::GetWindowRect(window.Handle(), &frame);
  // The whole frame, caption and borders included, must lie inside the work area, not just the
  // client area.
  EXPECT_GE(frame.left, work.left);
  EXPECT_GE(frame.top, work.top);
  EXPECT_LE(frame.bottom, work.bottom);
  EXPECT_LE(frame.right, work.right);
  const int layoutDpi = window.LayoutDpi();
  EXPECT_LE(layoutDpi, dpi);
  // A lower layout dpi is accepted only if the full size plus the frame is too high or too wide
  // for the work area. A client height of 1198 pixels on a work area of 1000 is such a case; a
  // window that would have fitted fails.
  if (layoutDpi < dpi) {
    RECT inside{};
    ::GetClientRect(window.Handle(), &inside);
    // A client rectangle starts at 0, 0, so its right and bottom are its size, and the rest of the
    // window is borders and caption.
    const int frameWidth = (frame.right - frame.left) - inside.right;
    const int frameHeight = (frame.bottom - frame.top) - inside.bottom;
    EXPECT_TRUE(TwipsToPixels(layout.clientHeightTwips, dpi) + frameHeight >
                    work.bottom - work.top ||
                TwipsToPixels(layout.clientWidthTwips, dpi) + frameWidth > work.right - work.left);
  }
  // From this line on, sizes and fonts are expected at the dpi the layout really uses.
  dpi = layoutDpi;
  // The main window's caption also names its game folder.
  const std::wstring caption = win32::DisplayText(layout.caption);
  // Only the start is compared, as long as the layout's caption.
  EXPECT_EQ(test::Text(window.Handle()).substr(0, caption.size()), caption);
  RECT client{};
  ::GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right, TwipsToPixels(layout.clientWidthTwips, dpi));
  EXPECT_EQ(client.bottom, TwipsToPixels(layout.clientHeightTwips, dpi));
  for (const ControlLayout& control : layout.controls) {
    SCOPED_TRACE(control.name);
    const HWND hwnd = window.Control(control.name);
    // Leaves ExpectLayout at once, but not the test that called it: the controls after this one go
    // unchecked while the test runs on.
    ASSERT_NE(hwnd, nullptr);
    const Rect expected = ControlPixels(layout, control, dpi);
    const RECT actual = test::ChildRect(hwnd);
    // Such a control may be wider than its layout says. Its left, top and height stay fixed, and
    // growTwips is the greatest width, not an addition to it: 3000 twips allow 200 pixels at 96
    // dpi.
    if (control.growTwips > 0) {
      EXPECT_EQ(actual.left, expected.left);
      EXPECT_EQ(actual.top, expected.top);
      EXPECT_EQ(actual.bottom - actual.top, expected.height);
      EXPECT_GE(actual.right - actual.left, expected.width);
      EXPECT_LE(actual.right - actual.left, TwipsToPixels(control.growTwips, dpi));
    } else {
      EXPECT_TRUE(Same(actual, expected)) << Show(actual);
    }
    const LONG_PTR style = Style(hwnd);
    switch (control.kind) {
      case ControlKind::Label:
        EXPECT_EQ(ClassOf(hwnd), L"Static");
        EXPECT_EQ(test::Text(hwnd), win32::DisplayText(control.text));
        break;
      case ControlKind::Button:
        EXPECT_EQ(ClassOf(hwnd), L"Button");
        // Button types are numbers in the low bits, not separate flags, so the type is masked out
        // and compared as a whole.
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
        EXPECT_EQ(test::Text(hwnd), win32::DisplayText(control.text));
        break;
      case ControlKind::CheckBox:
        EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
        EXPECT_EQ(test::Text(hwnd), win32::DisplayText(control.text));
        break;
      case ControlKind::PackageList:
      case ControlKind::ListBox:
        EXPECT_EQ(ClassOf(hwnd), L"ListBox");
        EXPECT_EQ(style & LBS_SORT, 0) << "the engines give the order";
        break;
      case ControlKind::Picture:
        EXPECT_EQ(ClassOf(hwnd), L"Static");
        // Static types are numbers under a mask as well; owner-drawn means that the parent window
        // paints the picture.
        EXPECT_EQ(style & SS_TYPEMASK, SS_OWNERDRAW);
        break;
      case ControlKind::TextBox:
        EXPECT_EQ(ClassOf(hwnd), L"Edit");
        EXPECT_TRUE((style & ES_MULTILINE) && (style & ES_READONLY));
        break;
    }
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    // A negative height asks for the height of the characters without the extra leading. Points
    // are 1/72 inch, so a 9-point font at 96 dpi has a height of -12.
    EXPECT_EQ(font.lfHeight, -::MulDiv(kLayoutFontPoints, dpi, 72));
  }
}

// What a monitor of dpi would send: the new dpi and a place for the window.
void ChangeDpi(HWND window, int dpi) {
  // The suggested place is the rectangle the window already has, so the new size that ExpectLayout
  // demands has to come from the layout and not from this message.
  RECT suggested{};
  ::GetWindowRect(window, &suggested);
  ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TEST_F(Win32ShellTest, TheWindowsFollowTheirLayoutsAt96And144Dpi) {
  // The sorter reads the IDs from this member as it opens; with no main archive it would report a
  // load failure first.
  game.WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}});
  win32::Form1& form = Open();
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  win32::FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  // The casts give both pointers the one base type that a braced list in a range loop needs.
  for (const win32::LaidOutWindow* window : {static_cast<const win32::LaidOutWindow*>(&form),
                                             static_cast<const win32::LaidOutWindow*>(sorter)}) {
    const int start = window->Dpi();
    ASSERT_EQ(start, 96) << "the test prefix runs at 96 dpi";
    ExpectLayout(*window, 96);
    ChangeDpi(window->Handle(), 144);
    ExpectLayout(*window, 144);
    // Going back to 96 dpi must restore the exact sizes, so rounding at 144 dpi cannot add up from
    // change to change.
    ChangeDpi(window->Handle(), 96);
    ExpectLayout(*window, 96);
  }
  // Nothing was selected yet, so the box still shows its initial text.
  EXPECT_EQ(test::Text(In(form, "txtDesc")), L"Text1");
  EXPECT_EQ(::SendMessageW(In(form, "chkFilesOnly"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Label1 of the sorter wraps inside the window.
  EXPECT_EQ(Style(In(*sorter, "Label1")) & SS_TYPEMASK, SS_LEFT);
  // A name the layout does not have is a mistake, not a missing control.
  EXPECT_THROW(form.Control("cmdInstal"), std::logic_error);
}

TEST_F(Win32ShellTest, TheSorterFitsAWorkAreaLowerThanItsLayoutAt192Dpi) {
  game.WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}});
  // A screen whose work area is 1000 pixels high at most, as on a 1080-line screen
  // with a task bar; the sorter's 8985 twips are 1198 pixels at 192 dpi.
  RECT saved{};
  // The work area belongs to the whole desktop, not to this window, so the old value is kept for
  // putting back.
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved, 0));
  RECT low = saved;
  // A screen that is already lower keeps its own bottom edge; the work area is only ever made
  // smaller.
  low.bottom = std::min<LONG>(low.bottom, low.top + 1000);
  ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &low, 0);
  // The destructor puts the work area back when the test ends, also when an ASSERT leaves it
  // early; otherwise later tests would run on the smaller screen.
  struct Restore {
    RECT work;
    ~Restore() { ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0); }
  } restore{saved};
  win32::Form1& form = Open();
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  win32::FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  ChangeDpi(sorter->Handle(), 192);
  EXPECT_EQ(sorter->Dpi(), 192);
  // The window reports the monitor's 192 dpi but lays itself out at less, because its full height
  // does not fit.
  EXPECT_LT(sorter->LayoutDpi(), 192);
  // Called with the window's dpi; ExpectLayout looks up the lower layout dpi itself and checks
  // that it was needed.
  ExpectLayout(*sorter, 192);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(sorter->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  for (const char* name : {"cmdLoad", "cmdSave", "lstChar"}) {
    // Screen coordinates, as the monitor's work area has them, so the two can be compared
    // directly.
    RECT r{};
    ::GetWindowRect(In(*sorter, name), &r);
    EXPECT_LE(r.bottom, monitor.rcWork.bottom) << name;
    EXPECT_GE(r.top, monitor.rcWork.top) << name;
  }
  // Back at 96 dpi it has its layout's size again.
  ChangeDpi(sorter->Handle(), 96);
  // The reduced layout must not stick once the full size fits.
  EXPECT_EQ(sorter->LayoutDpi(), 96);
}

TEST_F(Win32ShellTest, ASecondStartOnTheSameGameFolderBringsTheFirstWindowForward) {
  // Two starts in one process, as two processes would make them: the first holds the
  // folder and marks its window; the second finds it, restores it and gives up.
  const std::string key = InstanceKey(game.Root());
  // Claim gives null if the folder is already held, so a non-null result means this start is the
  // first one.
  auto first = win32::InstanceClaim::Claim(key);
  ASSERT_NE(first, nullptr);
  win32::Form1& form = Open();
  first->SetWindow(form.Handle());
  ::ShowWindow(form.Handle(), SW_MINIMIZE);
  // Without a minimised window at this point, the later check that it was restored would prove
  // nothing.
  ASSERT_TRUE(::IsIconic(form.Handle()));

  // The refused claim has an effect of its own: it restores the first window and brings it to the
  // front, as the next three checks show.
  EXPECT_EQ(win32::InstanceClaim::Claim(key), nullptr);
  EXPECT_FALSE(::IsIconic(form.Handle()));
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));
  EXPECT_EQ(::GetForegroundWindow(), form.Handle());
  // The same folder named another way is the same folder.
  EXPECT_EQ(InstanceKey(game.Root() / "dlc" / ".."), key);
  // A backslash at the end of the path makes no other key, so the marked window is still found.
  EXPECT_EQ(win32::FindInstanceWindow(InstanceKey(game.Root().wstring() + L"\\")), form.Handle());

  // Another game folder is a start of its own.
  test::GameBuilder other;
  EXPECT_NE(InstanceKey(other.Root()), key);
  EXPECT_NE(win32::InstanceClaim::Claim(InstanceKey(other.Root())), nullptr);
  // Once the first program has ended, the next start holds the folder.
  first.reset();
  // The form is still open at this point. The mark put on it by SetWindow has to be gone, or a new
  // start would look for a program that has ended.
  EXPECT_EQ(win32::FindInstanceWindow(key), nullptr);
  EXPECT_NE(win32::InstanceClaim::Claim(key), nullptr);
}

TEST_F(Win32ShellTest, TabOrderAndAccessLetters) {
  game.WithSampleArchives().WithPackage("Pack.ini", "[Description]\r\nline1=Pack\r\n");
  win32::Form1& form = Open();
  std::vector<std::string> order;
  HWND at = In(form, "FileInstall");
  // Ten steps go once round the ring: nine other controls, then FileInstall again. An extra tab
  // stop or a missing one would shift the names.
  for (int i = 0; i < 10; ++i) {
    at = ::GetNextDlgTabItem(form.Handle(), at, FALSE);
    // Control IDs count up from kFirstControlId in the order of kForm1Controls, so the difference
    // is the index: the first ID plus 2 is the third entry. A lower ID is not from the layout and
    // shows as "?".
    const int index = ::GetDlgCtrlID(at) - win32::LaidOutWindow::kFirstControlId;
    order.emplace_back(index >= 0 ? kForm1Controls[index].name : "?");
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"cmdInstall", "fileUninstall", "chkFilesOnly", "cmdUnInstall",
                                      "txtDesc", "cmdChar", "cmdAdd", "cmdReapply", "cmdRestore",
                                      "FileInstall"}));
  // The description box lets Tab move on.
  MSG tab{In(form, "txtDesc"), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  // A multi-line edit control by itself claims every key, and the dialog manager would then leave
  // Tab to it and the focus would be stuck. Both bits must therefore be clear.
  EXPECT_EQ(::SendMessageW(tab.hwnd, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) &
                (DLGC_WANTTAB | DLGC_WANTALLKEYS),
            0);

  // The keys below are posted to the window that has the focus, so the form has to be in front
  // first.
  ASSERT_TRUE(::SetForegroundWindow(form.Handle()));
  test::Select(In(form, "FileInstall"), L"Pack.ini");
  ::SetFocus(In(form, "FileInstall"));
  // Alt+I and Alt+U click their buttons, as the dialog manager handles access letters.
  ::PostMessageW(::GetFocus(), WM_SYSCHAR, 'i', 1 << 29);
  // The key was posted with bit 29 set, which says that Alt is down. It has to pass through the
  // message loop, where access letters are turned into clicks; a sent message would go round the
  // loop.
  test::Pump();
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Pack.ini Installed!");
  test::Select(In(form, "fileUninstall"), L"Pack.ini");
  ::SetFocus(In(form, "fileUninstall"));
  ::PostMessageW(::GetFocus(), WM_SYSCHAR, 'u', 1 << 29);
  // The same path for the other button: the posted key takes effect only when the loop runs.
  test::Pump();
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(host.said[1].text, "Pack.ini UnInstalled!");
  EXPECT_EQ(test::Items(In(form, "FileInstall")), Texts{L"Pack.ini"});
}

TEST_F(Win32ShellTest, InstallWithoutASelectionDoesNothing) {
  // Each list has a package, so both buttons would have something to work on if they took one that
  // was not selected.
  game.WithSampleArchives()
      .WithPackage("Pack.ini", "[Files]\r\nline1=a.pak\r\n")
      .WithInstalledFile("Old.ini", "[Files]\r\nline1=b.pak\r\n");
  // Taken before the window opens, so opening it must leave the folder unchanged as well.
  const auto before = test::SnapshotFolder(game.Root());
  win32::Form1& form = Open();
  ::SendMessageW(In(form, "cmdInstall"), BM_CLICK, 0, 0);
  ::SendMessageW(In(form, "cmdUnInstall"), BM_CLICK, 0, 0);
  test::Pump();
  EXPECT_TRUE(host.said.empty());
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
}

TEST_F(Win32ShellTest, InstallRunsAloneWithTheControlsDisabled) {
  game.WithSampleArchives()
      .WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}})
      .WithPackage("Pack.ini", "[Files]\nline1=fighters\\pack.pak\n[Description]\nline1=Pack\n")
      .WithPendingFile("fighters/pack.pak", "asset bytes")
      .WithAsset("fighters/base.pak", "base")
      .WithPackage("Other.ini", "[Description]\r\nline1=Other\r\n");
  win32::Form1& form = Open();
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  win32::FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  // These variables carry what the callback sees while the install is still running; the test
  // compares them after the click has returned.
  std::vector<bool> enabled;
  bool busyCursor = false;
  bool stillOpen = false;
  Texts pendingAtMessage, installedAtMessage;
  std::wstring descriptionAtMessage;
  bool inMessage = false;
  // Runs inside the final message of the install, that is, while the click on cmdInstall has not
  // returned yet. This is the moment at which the controls must still be disabled and other
  // actions refused.
  host.onMessage = [&] {
    // Not again for the question that closing asks meanwhile.
    if (inMessage) return;
    inMessage = true;
    // The lists already show what the message says.
    pendingAtMessage = test::Items(In(form, "FileInstall"));
    installedAtMessage = test::Items(In(form, "fileUninstall"));
    for (const char* name : {"FileInstall", "cmdInstall", "fileUninstall", "chkFilesOnly",
                             "cmdUnInstall", "imgPrev", "cmdChar", "cmdAdd"}) {
      // IsWindowEnabled returns a BOOL, any non-zero value for true, so it is compared with FALSE
      // to get a plain bool.
      enabled.push_back(::IsWindowEnabled(In(form, name)) != FALSE);
    }
    for (HWND control : {In(*sorter, "lstChar"), In(*sorter, "cmdLoad"), In(*sorter, "cmdSave")}) {
      enabled.push_back(::IsWindowEnabled(control) != FALSE);
    }
    descriptionAtMessage = test::Text(In(form, "txtDesc"));
    // A click on the other package meanwhile shows nothing under the running action.
    test::Select(In(form, "FileInstall"), L"Other.ini");
    // TRUE from WM_SETCURSOR means that the window has set the cursor itself. The system cursors
    // are shared, so loading the wait cursor again gives the same handle to compare with.
    busyCursor = host.busy &&
                 ::SendMessageW(form.Handle(), WM_SETCURSOR,
                                reinterpret_cast<WPARAM>(form.Handle()), HTCLIENT) == TRUE &&
                 ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT);
    // Neither a second action nor closing happens meanwhile.
    form.Logic().Install();
    // Called past the disabled button, like Install above it. The refusal must therefore come from
    // the logic, not just from the control being disabled.
    sorter->Logic().SaveList();
    ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    ::SendMessageW(sorter->Handle(), WM_CLOSE, 0, 0);
    // WM_CLOSE was sent, so a window that gave in would already be destroyed here.
    stillOpen = ::IsWindow(form.Handle()) && ::IsWindow(sorter->Handle());
    inMessage = false;
  };
  test::Select(In(form, "FileInstall"), L"Pack.ini");
  ASSERT_EQ(test::Text(In(form, "txtDesc")), L"Pack\r\n\r\n");
  ::SendMessageW(In(form, "cmdInstall"), BM_CLICK, 0, 0);
  // The callback refers to local variables of this test, and the host outlives them, so it must
  // not be called once the test body is left.
  host.onMessage = nullptr;

  // One message only: neither the second Install nor SaveList ran and reported anything.
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Pack.ini Installed!");
  EXPECT_EQ(pendingAtMessage, Texts{L"Other.ini"});
  EXPECT_EQ(installedAtMessage, Texts{L"Pack.ini"});
  // Eight controls of the main window and three of the sorter, none of them enabled.
  EXPECT_EQ(enabled, std::vector<bool>(11, false));
  // Pack moved to the other list, where nothing is selected: its text went with it.
  EXPECT_EQ(descriptionAtMessage, L"");
  EXPECT_EQ(test::Text(In(form, "txtDesc")), L"");
  EXPECT_TRUE(busyCursor);
  EXPECT_TRUE(stillOpen);
  // Closing asked, and No kept the window; the commit had begun, so nothing to cancel.
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].text, kCloseDuringCommitQuestion);
  EXPECT_FALSE(host.busy);
  // The controls of both windows come back once the action is over.
  EXPECT_TRUE(::IsWindowEnabled(In(form, "cmdInstall")));
  EXPECT_TRUE(::IsWindowEnabled(In(form, "FileInstall")));
  EXPECT_TRUE(::IsWindowEnabled(In(form, "imgPrev")));
  EXPECT_TRUE(::IsWindowEnabled(In(*sorter, "cmdSave")));
  EXPECT_EQ(test::Items(In(form, "FileInstall")), Texts{L"Other.ini"});
  EXPECT_EQ(test::Items(In(form, "fileUninstall")), Texts{L"Pack.ini"});
  // The package is listed as installed but not selected, which is why its description is empty.
  EXPECT_EQ(::SendMessageW(In(form, "fileUninstall"), LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(test::ReadBytes(game.Assets() / "fighters" / "pack.pak"), "asset bytes");
}

TEST_F(Win32ShellTest, ANameOutsideTheCodePageIsListedAndInstalledAsItself) {
  // Not in Windows-1252, the code page of the test prefix: the wide name must carry it
  // all the way, never its short name or question marks.
  const std::wstring name = L"\u58F0\u306E\u5305.ini";
  game.WithSampleArchives().WithPackage("Plain.ini", "[Description]\r\nline1=Plain\r\n");
  // The path is joined from the wide name, so the file on disk has these characters before the
  // window ever lists it.
  test::WriteBytes(game.Pending() / name, "[Description]\r\nline1=Voices\r\n");
  test::WriteBytes(game.Pending() / (name + L".jpg"), test::Jpeg(kGreen));
  win32::Form1& form = Open();
  const HWND pending = In(form, "FileInstall");
  ASSERT_EQ(test::Items(pending), (Texts{L"Plain.ini", name}));

  test::Select(pending, name);
  EXPECT_EQ(test::Text(In(form, "txtDesc")), L"Voices\r\n\r\n");
  EXPECT_TRUE(test::Near(test::PaintedCentre(In(form, "imgPrev")), kGreen));
  ::SendMessageW(In(form, "cmdInstall"), BM_CLICK, 0, 0);
  ASSERT_EQ(host.said.size(), 1u);
  // The host records its texts as narrow strings; DisplayText turns them into wide text, so the
  // name can be compared character by character.
  EXPECT_EQ(win32::DisplayText(host.said[0].text), name + L" Installed!");
  EXPECT_TRUE(std::filesystem::exists(game.Installed() / name));
  // The picture is found by the name of the package with .jpg added and moves along with it.
  EXPECT_TRUE(std::filesystem::exists(game.Installed() / (name + L".jpg")));
  EXPECT_FALSE(std::filesystem::exists(game.Pending() / name));
  EXPECT_EQ(test::Items(pending), Texts{L"Plain.ini"});
  EXPECT_EQ(test::Items(In(form, "fileUninstall")), Texts{name});

  // And back.
  test::Select(In(form, "fileUninstall"), name);
  ::SendMessageW(In(form, "cmdUnInstall"), BM_CLICK, 0, 0);
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(win32::DisplayText(host.said[1].text), name + L" UnInstalled!");
  EXPECT_EQ(test::Items(pending), (Texts{L"Plain.ini", name}));
  EXPECT_EQ(test::ReadBytes(game.Pending() / name), "[Description]\r\nline1=Voices\r\n");
}

TEST_F(Win32ShellTest, TheDescriptionHasAScrollBarOnlyWhenItsTextNeedsOne) {
  win32::Form1& form = Open();
  const HWND box = In(form, "txtDesc");
  // Looks at the style each time, since the scroll bar is added and taken away while the box stays
  // the same.
  const auto scrolls = [&] { return (Style(box) & WS_VSCROLL) != 0; };
  EXPECT_FALSE(scrolls()) << "Text1";
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    std::string text;
    bool scrollBar;
  };
  // The cases run in this order on one box: bar, none, bar, none. So the bar has to disappear as
  // well as appear, and the long line shows that wrapped lines count, not just line breaks.
  const std::vector<Case> cases = {
      {"forty lines", lines, true},
      {"two lines", "Short\r\n\r\n", false},
      {"one line that wraps many times", std::string(3000, 'w') + " " + std::string(2000, 'x'),
       true},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    form.ShowDescription(c.text);
    EXPECT_EQ(scrolls(), c.scrollBar) << c.what;
  }
  // A change of dpi lays the box out again: the bar follows its new size.
  form.ShowDescription(lines);
  ChangeDpi(form.Handle(), 144);
  EXPECT_TRUE(scrolls());
  // A shorter text at the new dpi takes the bar away again, and the return to 96 dpi must not
  // bring it back.
  form.ShowDescription("Short\r\n");
  EXPECT_FALSE(scrolls());
  ChangeDpi(form.Handle(), 96);
  EXPECT_FALSE(scrolls());
}

TEST_F(Win32ShellTest, UnInstallPassesFilesOnly) {
  game.WithSampleArchives()
      .WithPackage("Pack.ini",
                   "[Files]\r\nline1=pack.pak\r\n[ini]\r\nline1=mk9game.ini|S|K|V|1\r\n")
      .WithPendingFile("pack.pak", "asset");
  win32::Form1& form = Open();
  test::Select(In(form, "FileInstall"), L"Pack.ini");
  ::SendMessageW(In(form, "cmdInstall"), BM_CLICK, 0, 0);
  ASSERT_EQ(host.said.size(), 1u);
  // Holds the archive with the edit of the package in it; this is the state that removing only the
  // files has to keep.
  const auto installed = test::MembersOf(game.MainArchive());

  ::SendMessageW(In(form, "chkFilesOnly"), BM_CLICK, 0, 0);
  // The click toggles the box by itself; the check makes sure that the removal below starts with
  // it ticked.
  ASSERT_EQ(::SendMessageW(In(form, "chkFilesOnly"), BM_GETCHECK, 0, 0), BST_CHECKED);
  test::Select(In(form, "fileUninstall"), L"Pack.ini");
  ::SendMessageW(In(form, "cmdUnInstall"), BM_CLICK, 0, 0);
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(host.said[1].text, "Pack.ini UnInstalled!");
  EXPECT_EQ(test::Items(In(form, "FileInstall")), Texts{L"Pack.ini"});
  EXPECT_TRUE(test::Items(In(form, "fileUninstall")).empty());
  EXPECT_TRUE(std::filesystem::exists(game.Pending() / "pack.pak"));
  // The package and its asset are pending again, but the key K that it wrote is still in the
  // archive.
  EXPECT_EQ(test::MembersOf(game.MainArchive()), installed);
}

TEST_F(Win32ShellTest, DescriptionAndPreviewFollowTheSelectedPackage) {
  // Description lines are read by number up to the first gap: line3 is missing, so line4 is not
  // reached. Within line1 the backslash and n become a line break, which makes three shown lines
  // out of two.
  game.WithPackage("A.ini",
                   "[Description]\r\nline1=First\\nSecond\r\nline2=Third\r\nline4=never shown\r\n",
                   test::Jpeg(kGreen))
      .WithPackage("B.ini", "[Description]\r\nline1=No picture\r\n")
      .WithPendingFile("B.jpg", test::Jpeg(kBlue))  // not B.ini.jpg: not B's picture
      .WithPackage("C.ini", "[Description]\r\nline1=C\r\n", "not a JPEG at all")
      .WithInstalledFile("D.ini", "[Description]\r\nline1=Installed\r\n")
      .WithInstalledFile("D.ini.jpg", test::Jpeg(kBlue));
  win32::Form1& form = Open();
  const HWND pending = In(form, "FileInstall");
  const HWND txtDesc = In(form, "txtDesc");
  const HWND imgPrev = In(form, "imgPrev");
  // An empty picture box shows the colour of button faces. No JPEG is involved, so the comparisons
  // with it use a tolerance of 0.
  const COLORREF empty = ::GetSysColor(COLOR_3DFACE);
  EXPECT_EQ(test::Items(pending), (Texts{L"A.ini", L"B.ini", L"C.ini"}));
  EXPECT_TRUE(test::Near(test::PaintedCentre(imgPrev), empty, 0));

  test::Select(pending, L"A.ini");
  EXPECT_EQ(test::Text(txtDesc), L"First\r\nSecond\r\nThird\r\n\r\n");
  EXPECT_TRUE(test::Near(test::PaintedCentre(imgPrev), kGreen));

  test::Select(pending, L"B.ini");
  EXPECT_EQ(test::Text(txtDesc), L"No picture\r\n\r\n");
  // B.jpg does not count as B's picture, and the green one of A must be gone.
  EXPECT_EQ(form.PreviewPicture(), nullptr);
  EXPECT_TRUE(test::Near(test::PaintedCentre(imgPrev), empty, 0));

  // A is selected first so that a picture is there to lose: the file of C does not decode, and A's
  // picture must not stay behind under C's text.
  test::Select(pending, L"A.ini");
  test::Select(pending, L"C.ini");  // does not decode
  EXPECT_EQ(test::Text(txtDesc), L"C\r\n\r\n");
  EXPECT_FALSE(form.Logic().HasPreview());
  EXPECT_TRUE(test::Near(test::PaintedCentre(imgPrev), empty, 0));

  test::Select(In(form, "fileUninstall"), L"D.ini");
  EXPECT_EQ(test::Text(txtDesc), L"Installed\r\n\r\n");
  // A package in the other list shows its text and picture in the same controls.
  EXPECT_TRUE(test::Near(test::PaintedCentre(imgPrev), kBlue));
  EXPECT_TRUE(host.said.empty());
}

TEST_F(Win32ShellTest, TheEnlargedPreviewSpansTheScreenAndClosesOnAClick) {
  game.WithPackage("A.ini", "[Description]\r\nline1=A\r\n", test::Jpeg(kGreen))
      .WithPackage("B.ini", "[Description]\r\nline1=B\r\n");
  win32::Form1& form = Open();
  // The rectangle is relative to the form's client area, and so are the clicks on it, which go to
  // the form and not to the picture control.
  const RECT picture = test::ChildRect(In(form, "imgPrev"));
  const POINT onPicture{(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2};
  // Without a picture nothing opens.
  test::ClickAt(form.Handle(), onPicture);
  EXPECT_EQ(form.EnlargedPreview(), nullptr);

  test::Select(In(form, "FileInstall"), L"A.ini");
  test::ClickAt(form.Handle(), onPicture);
  win32::FrmImgPrev* enlarged = form.EnlargedPreview();
  ASSERT_NE(enlarged, nullptr);
  // Kept because the handle is still asked about after the click that closes the window, when
  // EnlargedPreview gives null.
  const HWND window = enlarged->Handle();
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_EQ(test::Text(window), L"Form2");
  // Of these bits only WS_POPUP may be set: no caption and no sizing border.
  EXPECT_EQ(Style(window) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
  EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // Windows keeps an owned window above its owner and destroys it together with the owner.
  EXPECT_EQ(::GetWindow(window, GW_OWNER), form.Handle());
  // The expected place is worked out by the shared layout code from the form's own screen, then
  // compared to the pixel.
  const Rect expected = EnlargedPreviewGeometry(form.Screen());
  RECT placed{};
  ::GetWindowRect(window, &placed);
  EXPECT_TRUE(Same(placed, expected)) << Show(placed);
  EXPECT_TRUE(
      Same(test::ChildRect(enlarged->Picture()), Rect{0, 0, expected.width, expected.height}));
  EXPECT_TRUE(test::Near(test::PaintedCentre(enlarged->Picture()), kGreen));

  // Again while it is open: the same window.
  test::ClickAt(form.Handle(), onPicture);
  EXPECT_EQ(form.EnlargedPreview(), enlarged);

  test::ClickAt(window, POINT{10, 10});
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(form.EnlargedPreview(), nullptr);
  EXPECT_TRUE(form.Logic().HasPreview());  // the main window keeps its picture

  test::Select(In(form, "FileInstall"), L"B.ini");
  test::ClickAt(form.Handle(), onPicture);
  // B has no picture, so the one from A is dropped and the click opens nothing.
  EXPECT_EQ(form.EnlargedPreview(), nullptr);
}

TEST_F(Win32ShellTest, TheSorterListsEditsRefusesDuplicatesAndSaves) {
  game.WithMainArchive({{"mk9game.ini",
                         "[DefaultPlayer]\r\nName=P\r\n[Player.DownloadContentID]\r\n"
                         "Alpha=2003\r\nAlpha_B=1002\r\nBeta=1000\r\n"}});
  win32::Form1& form = Open();
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  win32::FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  EXPECT_TRUE(::IsWindowVisible(sorter->Handle()));
  // Unlike the enlarged preview, the sorter has no owner, so the main window can come in front of
  // it. Closing it with the main window is thus the program's own work.
  EXPECT_EQ(::GetWindow(sorter->Handle(), GW_OWNER), nullptr);
  const HWND lstChar = In(*sorter, "lstChar");
  // The list is in the order of the numbers, not of the file, where Alpha comes first. Padding to
  // ten digits makes the order of the texts agree with that of the numbers.
  EXPECT_EQ(test::Items(lstChar),
            (Texts{L"0000001000=Beta", L"0000001002=Alpha_B", L"0000002003=Alpha"}));

  // A click on an item edits it: Beta gets 1002, the ID Alpha_B has.
  auto clickItem = [&](int index) {
    // Asks the list for the item's rectangle and clicks its centre, so the test does not depend on
    // the height of a row.
    RECT item{};
    ::SendMessageW(lstChar, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item));
    test::ClickAt(lstChar, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  };
  host.answers = {"1002"};
  clickItem(0);
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].prompt, "Enter Your new ID Number for Beta:  ");
  EXPECT_EQ(host.asked[0].title, "Enter ID Number");
  EXPECT_EQ(host.asked[0].preset, "1000");
  // Beta now has 1002 and moves behind Alpha_B, which has the same number; equal numbers stand in
  // the order of their names. The list accepts a duplicate, and only saving refuses it.
  EXPECT_EQ(test::Items(lstChar),
            (Texts{L"0000001002=Alpha_B", L"0000001002=Beta", L"0000002003=Alpha"}));
  // Below the last item is no item.
  RECT client{};
  ::GetClientRect(lstChar, &client);
  // Two pixels above the lower edge is inside the list but below its three rows. The count of
  // questions stays at 1.
  test::ClickAt(lstChar, POINT{10, client.bottom - 2});
  EXPECT_EQ(host.asked.size(), 1u);

  // The button again only brings the window forward: the edit stays.
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  EXPECT_EQ(form.CharacterSorter(), sorter);
  // Loading again would have brought back Beta=1000 from the archive.
  EXPECT_EQ(test::Items(lstChar).at(1), L"0000001002=Beta");

  // The raw bytes are kept, so even an archive rewritten with the same content in another form
  // would be noticed.
  const std::string archiveBefore = test::ReadBytes(game.MainArchive());
  ::SendMessageW(In(*sorter, "cmdSave"), BM_CLICK, 0, 0);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].title, "Duplicate IDs Found");
  EXPECT_EQ(host.said[0].icon, Icon::Warning);
  EXPECT_EQ(host.said[0].text,
            "Error!  Duplicate ID Number found on line 2\r\n\"0000001002=Beta\"\r\n\r\nList Not "
            "Saved!");
  EXPECT_EQ(test::ReadBytes(game.MainArchive()), archiveBefore);

  // Cancelled, nothing changes; then Enter on the selected item gives Beta 3000.
  host.answers = {"", "3000"};
  // Uses up the empty answer, which stands for Cancel, so "3000" is left for the Enter key.
  clickItem(1);
  ::SetForegroundWindow(sorter->Handle());
  ::SetFocus(lstChar);
  ::SendMessageW(lstChar, LB_SETCURSEL, 1, 0);
  ::PostMessageW(lstChar, WM_KEYDOWN, VK_RETURN, 0);
  test::Pump();
  // One question from the first edit, one cancelled and one from Enter.
  ASSERT_EQ(host.asked.size(), 3u);
  EXPECT_EQ(test::Items(lstChar),
            (Texts{L"0000001002=Alpha_B", L"0000002003=Alpha", L"0000003000=Beta"}));
  ::SendMessageW(In(*sorter, "cmdSave"), BM_CLICK, 0, 0);
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(host.said[1].text, "IDs Saved!");
  EXPECT_EQ(host.said[1].title, "Orvane DLC Manager");
  const auto members = test::MembersOf(game.MainArchive());
  ASSERT_EQ(members.size(), 1u);
  // Entries are saved in the order of the list and without the padding: 0000001002=Alpha_B becomes
  // Alpha_B=1002.
  EXPECT_EQ(ReadIniSectionIn(members[0].second, "Player.DownloadContentID"),
            "Alpha_B=1002\0Alpha=2003\0Beta=3000"s);

  ::SendMessageW(In(*sorter, "cmdLoad"), BM_CLICK, 0, 0);
  // Read back from the archive, the list is the same as before the save.
  EXPECT_EQ(test::Items(lstChar),
            (Texts{L"0000001002=Alpha_B", L"0000002003=Alpha", L"0000003000=Beta"}));

  // Closed and opened again, the window loads afresh.
  ::SendMessageW(sorter->Handle(), WM_CLOSE, 0, 0);
  // The pointer called sorter is not used after this; the test asks the form for the new window
  // instead.
  EXPECT_EQ(form.CharacterSorter(), nullptr);
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  ASSERT_NE(form.CharacterSorter(), nullptr);
  EXPECT_EQ(test::Items(In(*form.CharacterSorter(), "lstChar")).size(), 3u);

  // Closing the main window closes the sorter too.
  const HWND sorterWindow = form.CharacterSorter()->Handle();
  ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
  // The handles are checked, not the objects, since a handle can still be asked about after its
  // window is gone.
  EXPECT_FALSE(::IsWindow(form.Handle()));
  EXPECT_FALSE(::IsWindow(sorterWindow));
}

TEST_F(Win32ShellTest, TheSorterShowsALoadFailureWithAnEmptyList) {
  // Nothing was added to the folder, so the sorter has no archive to read. It must still open,
  // report one critical message and leave its load button usable for another try.
  win32::Form1& form = Open();  // no main archive
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  win32::FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].icon, Icon::Critical);
  EXPECT_TRUE(test::Items(In(*sorter, "lstChar")).empty());
  EXPECT_TRUE(::IsWindowEnabled(In(*sorter, "cmdLoad")));
}

// The real boxes, answered through the guard.
TEST_F(Win32ShellTest, MessageBoxesCarryTheTitleTextAndIcon) {
  struct Case {
    Icon icon;
    LPCWSTR systemIcon;  // null: no icon
  };
  const std::vector<Case> cases = {{Icon::Critical, IDI_ERROR},
                                   {Icon::Warning, IDI_WARNING},
                                   {Icon::Information, IDI_INFORMATION},
                                   {Icon::None, nullptr}};
  // The real host shows system boxes that block until they are answered, so each call needs a
  // handler set beforehand.
  win32::Win32Host real;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.icon));
    std::wstring title, text;
    HICON shown = nullptr;
    // Runs while ShowMessage is waiting. It reads the box first and posts OK last, so the box
    // closes only after the handler has returned.
    guard.Expect([&](HWND box) {
      title = test::Text(box);
      // The message text is the child with the ID 0xFFFF, the one that static texts without an ID
      // of their own get.
      text = test::Text(::GetDlgItem(box, 0xFFFF));
      // Goes through the children to find the static control of icon type. A box without an icon
      // has none, and shown stays null.
      for (HWND child = ::GetWindow(box, GW_CHILD); child;
           child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static" && (Style(child) & SS_TYPEMASK) == SS_ICON) {
          shown = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        }
      }
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    real.ShowMessage("Pack.ini Installed!\r\nsecond line", "Orvane DLC Manager", c.icon);
    EXPECT_EQ(title, L"Orvane DLC Manager");
    EXPECT_EQ(text, L"Pack.ini Installed!\r\nsecond line");
    // The system icons are shared, so loading one again gives the same handle as the box shows,
    // and the handles can be compared.
    EXPECT_EQ(shown, c.systemIcon ? ::LoadIconW(nullptr, c.systemIcon) : nullptr);
  }
}

TEST_F(Win32ShellTest, TheInputBoxAsksAndAnswers) {
  win32::Win32Host real;
  std::wstring title, prompt, preset;
  // Reads the title, prompt and preset before it overwrites the edit box, then presses OK by a
  // posted command.
  guard.Expect([&](HWND box) {
    title = test::Text(box);
    prompt = test::Text(::GetDlgItem(box, win32::kInputPromptId));
    preset = test::Text(::GetDlgItem(box, win32::kInputEditId));
    ::SetWindowTextW(::GetDlgItem(box, win32::kInputEditId), L" 3000 ");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  // The spaces around 3000 come back as typed: the box does not trim, so that is left to whoever
  // uses the answer.
  EXPECT_EQ(real.AskText("Enter Your new ID Number for Beta:  ", "Enter ID Number", "1000"),
            " 3000 ");
  EXPECT_EQ(title, L"Enter ID Number");
  EXPECT_EQ(prompt, L"Enter Your new ID Number for Beta:  ");
  EXPECT_EQ(preset, L"1000");

  guard.Expect([](HWND box) { ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0); });
  // Cancel gives an empty text, even though a preset was there.
  EXPECT_EQ(real.AskText("Prompt", "Title", "5"), "");
}

TEST_F(Win32ShellTest, ADialogNobodyExpectedFailsTheTestAndDoesNotWait) {
  win32::Win32Host real;
  // Passes only if the call records exactly one non-fatal failure with this text in it. That the
  // call returns at all shows the guard has closed the box.
  EXPECT_NONFATAL_FAILURE(
      real.ShowMessage("Nobody answers this", "Forgotten", Icon::Warning),
      "a dialog box the test did not expect: \"Forgotten\" Nobody answers this");
  // For the input box, the title alone is looked for in the failure text.
  EXPECT_NONFATAL_FAILURE(real.AskText("Nobody answers this", "Forgotten too", ""),
                          "a dialog box the test did not expect: \"Forgotten too\"");
}

TEST_F(Win32ShellTest, TheProgressWindowSaysTheStage) {
  win32::Form1& form = Open();
  ::SetForegroundWindow(form.Handle());
  host.ShowProgress("Installing the package");
  const HWND progress = host.ProgressHandle();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(test::Text(progress), L"Orvane DLC Manager");
  EXPECT_EQ(Style(progress) & WS_SYSMENU, 0) << "no close button";
  // The stage may be in any child window, so the loop looks through them without relying on an
  // order or an ID.
  bool saysStage = false;
  for (HWND child = ::GetWindow(progress, GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    saysStage = saysStage || test::Text(child) == L"Installing the package";
  }
  EXPECT_TRUE(saysStage);
  // The centre in screen coordinates, so windows with different parents and sizes can be compared.
  auto centre = [](HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // Two pixels of play cover the halves lost when sizes and positions are divided.
  auto atCentre = [](POINT a, POINT b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
  };
  EXPECT_TRUE(atCentre(centre(progress), centre(form.Handle())));
  host.HideProgress();
  EXPECT_EQ(host.ProgressHandle(), nullptr);

  // An action of the sorter shows it over the sorter.
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  ASSERT_NE(form.CharacterSorter(), nullptr);
  const HWND sorter = form.CharacterSorter()->Handle();
  ::SetWindowPos(sorter, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::SetForegroundWindow(sorter);
  ::SetActiveWindow(sorter);
  test::Pump();
  // The sorter must really be the active window, or a progress window over it would not show that
  // the active window is what counts. It was also moved, so its centre can differ from the form's.
  ASSERT_EQ(::GetActiveWindow(), sorter);
  host.ShowProgress("Saving the character list");
  ASSERT_NE(host.ProgressHandle(), nullptr);
  EXPECT_TRUE(atCentre(centre(host.ProgressHandle()), centre(sorter)));
  host.HideProgress();
}

// Pumps the messages, as the loop does while the person waits, until done says so;
// false when a few seconds pass without.
bool PumpUntil(const std::function<bool()>& done) {
  // At most 200 rounds of 25 ms, about 5 seconds. Messages are handled before each check, so a
  // condition that is already met returns without a wait.
  for (int i = 0; i < 200; ++i) {
    test::Pump();
    if (done()) return true;
    ::Sleep(25);
  }
  return false;
}

// Cancel on the progress window of an install that waits for its tool: the install
// stops before its commit and the game folder is as it was. The progress window is
// owned by the main window, and the caption names the game folder.
TEST_F(Win32ShellTest, CancelOnTheProgressWindowStopsAnInstallBeforeItsCommit) {
  // The file that releases the tool lies in a folder of its own, since a new file in the game
  // folder would spoil the comparison of the two snapshots.
  test::TempDir waits;
  const auto release = waits.path() / "release";
  const test::ToolDoubles tools(ORVANE_TOOL_DOUBLE);
  game.WithSampleArchives()
      .WithAsset("fighters/base.pak", "old asset")
      .WithPendingFile("fighters/patched.pak.diff", "a patch")
      .WithPackage("Patched.ini", "[Patch]\r\nline1=fighters\\base.pak|fighters\\patched.pak\r\n");
  tools.Install(game.Tools() / "decompress.exe",
                "waitfor " + test::ToolDoubles::Word(release) + "\ncopy $last unpacked/$last\n");
  tools.Install(game.Tools() / "bspatch.exe", "copy $1 $2\n");
  win32::Form1& form = Open();
  EXPECT_EQ(test::Text(form.Handle()), win32::DisplayText(MainWindowCaption(game.Root())));
  test::Select(In(form, "FileInstall"), L"Patched.ini");
  // Taken after the window is open and the package selected, so the comparison covers the
  // cancelled install alone.
  const test::FolderSnapshot before = test::SnapshotFolder(game.Root());

  // What the timer callback needs and what it finds out. It is handed over by a static pointer,
  // since a lambda can be passed as a Windows callback only if it captures nothing.
  struct Watch {
    win32::Form1* form;
    test::TestHost* host;
    std::filesystem::path release;
    std::wstring stage;
    bool owned = false;
    bool clicked = false;
    // Counts the ticks of 20 ms. After 1500 of them, about 30 seconds, the callback stops waiting
    // for the button and releases the tool, so that a failing test ends instead of hanging.
    int ticks = 0;
  };
  static Watch* watch = nullptr;
  Watch state{&form, &host, release, {}};
  watch = &state;
  // A timer without a window is served by whatever message loop runs on this thread. The click
  // below does not return until the install is over, so the callback has to get its turn from a
  // loop that runs during the install.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    const HWND progress = watch->host->ProgressHandle();
    const HWND cancel = watch->host->ProgressCancelButton();
    // Whatever happens, the tool is let go in the end.
    if (++watch->ticks <= 1500 && (cancel == nullptr || !::IsWindowEnabled(cancel))) return;
    ::KillTimer(nullptr, id);
    // The timer is stopped by now, so messages handled during the click cannot start this part a
    // second time.
    if (cancel != nullptr) {
      for (HWND child = ::GetWindow(progress, GW_CHILD); child;
           child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static") watch->stage = test::Text(child);
      }
      // Read before the click, while the progress window is sure to exist.
      watch->owned = ::GetWindow(progress, GW_OWNER) == watch->form->Handle();
      ::SendMessageW(cancel, BM_CLICK, 0, 0);
      watch->clicked = true;
    }
    // Written after the click: the install learns of the cancellation while the tool is still
    // held, and cannot reach its commit first.
    test::WriteBytes(watch->release, "");
  });
  ASSERT_NE(timer, 0u);
  ::SendMessageW(In(form, "cmdInstall"), BM_CLICK, 0, 0);
  // The pointer is static and state is not, so it is cleared as soon as the install has returned.
  watch = nullptr;
  ASSERT_TRUE(state.clicked) << "no progress window with Cancel came";
  // The package has one [Patch] line, hence 1 of 1.
  EXPECT_EQ(state.stage, L"Patching assets 1 of 1");
  EXPECT_TRUE(state.owned);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "The action was cancelled before it changed anything.");
  // The snapshots cover the whole game folder, so unpacked or half-patched files left behind would
  // fail as well.
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  EXPECT_EQ(test::Items(In(form, "FileInstall")), Texts{L"Patched.ini"});
  EXPECT_TRUE(::IsWindowEnabled(In(form, "cmdInstall")));
  EXPECT_EQ(host.ProgressHandle(), nullptr);
}

TEST_F(Win32ShellTest, APackageCopiedInAppearsWithoutARestart) {
  game.WithPackage("B.ini", "[Description]\r\nline1=B\r\n");
  win32::Form1& form = Open();
  const HWND pending = In(form, "FileInstall");
  test::Select(pending, L"B.ini");
  // A.ini sorts before B.ini, so the selected package moves from index 0 to index 1. A list that
  // kept the index rather than the name would end up on A.
  test::WriteBytes(game.Pending() / "A.ini", "[Description]\r\nline1=A\r\n");
  // The program notices the file at a time the test cannot know, so it is waited for instead of
  // checked once.
  EXPECT_TRUE(PumpUntil([&] { return test::Items(pending).size() == 2; }));
  EXPECT_EQ(test::Items(pending), (Texts{L"A.ini", L"B.ini"}));
  // The selection stays on the package the person chose.
  EXPECT_EQ(::SendMessageW(pending, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(test::Text(In(form, "txtDesc")), L"B\r\n\r\n");

  // F5 lists at once what the watch would see a moment later.
  test::WriteBytes(game.Installed() / "C.ini", "");
  ::SetForegroundWindow(form.Handle());
  MSG f5{pending, WM_KEYDOWN, VK_F5, 0, 0, {}};
  // The key is handed straight to the handler, without a pump in between, so C.ini can appear only
  // by F5. True means the key was used and needs no further handling.
  EXPECT_TRUE(win32::HandleDialogKeys(f5));
  EXPECT_EQ(test::Items(In(form, "fileUninstall")), Texts{L"C.ini"});
  EXPECT_TRUE(host.said.empty());
}

TEST_F(Win32ShellTest, AddPackageAndDropCopyIntoThePendingFolder) {
  test::TempDir download;
  test::WriteBytes(download.path() / "one" / "One.ini", "[Files]\r\nline1=one.pak\r\n");
  test::WriteBytes(download.path() / "one" / "one.pak", "one's");
  // Two.ini names an asset that is not next to it, which makes the package incomplete.
  test::WriteBytes(download.path() / "two" / "Two.ini", "[Files]\r\nline1=missing.pak\r\n");
  win32::Form1& form = Open();
  EXPECT_EQ(test::Text(In(form, "cmdAdd")), L"&Add package...");

  // The files that the host returns as the person's choice when the button asks for them.
  host.files = {download.path() / "one" / "One.ini"};
  ::SendMessageW(In(form, "cmdAdd"), BM_CLICK, 0, 0);
  ASSERT_EQ(host.said.size(), 1u);
  // Two files: the package and the asset that its [Files] section names.
  EXPECT_EQ(host.said[0].text, "One.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");
  EXPECT_EQ(test::Items(In(form, "FileInstall")), Texts{L"One.ini"});

  // Files dropped from the file manager, as the shell hands them over.
  auto drop = [&](const std::vector<std::filesystem::path>& paths) {
    // Each path ends with a null character. One more must follow the last path; it comes from the
    // extra character in the size below, because GHND fills the memory with zeros. Two paths of 10
    // characters give 22 characters in names and room for 23.
    std::wstring names;
    for (const auto& path : paths) names += path.wstring() + L'\0';
    const HGLOBAL memory =
        ::GlobalAlloc(GHND, sizeof(DROPFILES) + (names.size() + 1) * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(::GlobalLock(memory));
    // The offset from the start of the block to the names, which follow the header directly; fWide
    // marks them as wide characters. The block is not freed here, as by the shell's convention the
    // receiver ends the drop.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(files + 1));
    ::GlobalUnlock(memory);
    ::SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  };
  // A folder: refused, nothing copied.
  drop({download.path() / "two"});
  ASSERT_EQ(host.said.size(), 2u);
  // The message names the missing file together with the section and line that ask for it.
  EXPECT_NE(host.said[1].text.find("missing.pak ([Files] line1)"), std::string::npos)
      << host.said[1].text;
  EXPECT_FALSE(std::filesystem::exists(game.Pending() / "Two.ini"));
  EXPECT_EQ(test::Items(In(form, "FileInstall")), Texts{L"One.ini"});

  // A package file with its picture: the package is added, the picture with it.
  test::WriteBytes(download.path() / "three" / "Three.ini", "[Description]\r\nline1=3\r\n");
  test::WriteBytes(download.path() / "three" / "Three.ini.jpg", test::Jpeg(kBlue));
  // The picture comes first in the drop, yet there is one message for both: the picture belongs to
  // the package and is not treated as a second one.
  drop({download.path() / "three" / "Three.ini.jpg", download.path() / "three" / "Three.ini"});
  ASSERT_EQ(host.said.size(), 3u);
  EXPECT_EQ(host.said[2].text, "Three.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");
  EXPECT_TRUE(std::filesystem::exists(game.Pending() / "Three.ini.jpg"));
  EXPECT_EQ(test::Items(In(form, "FileInstall")), (Texts{L"One.ini", L"Three.ini"}));
}

TEST_F(Win32ShellTest, EscapeClosesTheEnlargedPreview) {
  game.WithPackage("A.ini", "", test::Jpeg(kGreen));
  win32::Form1& form = Open();
  test::Select(In(form, "FileInstall"), L"A.ini");
  const RECT picture = test::ChildRect(In(form, "imgPrev"));
  test::ClickAt(form.Handle(),
                {(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2});
  ASSERT_NE(form.EnlargedPreview(), nullptr);
  // Through the loop, as a key press comes.
  ::PostMessageW(form.EnlargedPreview()->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  test::Pump();
  EXPECT_EQ(form.EnlargedPreview(), nullptr);
  // Only the large window is gone; the main window keeps the small picture.
  EXPECT_NE(form.PreviewPicture(), nullptr);
}

TEST_F(Win32ShellTest, TheSorterAsksBeforeItsEditsAreLost) {
  game.WithSampleArchives().WithMainArchive(
      {{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\nB=2000\r\n"}});
  win32::Form1& form = Open();
  ::SendMessageW(In(form, "cmdChar"), BM_CLICK, 0, 0);
  win32::FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  host.answers = {"3000"};
  // Gives A the number 3000 through the logic, without a click, which is enough to mark the list
  // as changed.
  sorter->Logic().EditItem(0);
  ASSERT_TRUE(sorter->Logic().Edited());

  // The answer No: the sorter must stay open with its edit.
  host.yesNo = {false};
  ::SendMessageW(sorter->Handle(), WM_CLOSE, 0, 0);
  EXPECT_NE(form.CharacterSorter(), nullptr);
  // Closing the main window asks too; Yes closes both.
  host.yesNo = {false, true};
  ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
  // The first answer of the pair was No, so the main window stays, and the sorter with it. The
  // second close takes the Yes.
  EXPECT_TRUE(form.IsOpen());
  EXPECT_NE(form.CharacterSorter(), nullptr);
  ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.IsOpen());
  // One question from closing the sorter and one for each of the two tries to close the main
  // window. Yes is asked for once, not again for the sorter that closes along with it.
  ASSERT_EQ(host.questions.size(), 3u);
  EXPECT_EQ(host.questions[0].text,
            "The character list has changes that are not saved.\r\n\r\nClose the window and lose "
            "them?");
  EXPECT_EQ(host.questions[0].title, "Character Content ID Sorter");
}

TEST_F(Win32ShellTest, AMessageBoxIsWideEnoughForItsTitle) {
  win32::Win32Host real;
  const std::string title = "Orvane DLC Manager: a title much longer than the word it says";
  // Filled in by the handler, since the box no longer exists when ShowMessage returns.
  int width = 0;
  int dpi = 96;
  guard.Expect([&](HWND box) {
    RECT r{};
    ::GetWindowRect(box, &r);
    width = r.right - r.left;
    dpi = ::GetDeviceCaps(::GetDC(box), LOGPIXELSY);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  real.ShowMessage("Done", title, Icon::Information);
  // The text is just "Done", so the width must come from the title. The needed width is worked out
  // at the dpi that the box itself reported.
  EXPECT_GE(width, win32::WidthForCaption(win32::DisplayText(title), dpi));
}

}  // namespace
}  // namespace orvane
