/*
 * Shows the sorter's items in a list box and passes loading, saving and editing on to logic_.
 * Buttons arrive through OnCommand, whereas clicks and Enter on the list are caught by a subclass
 * procedure placed on lstChar. That procedure holds a plain pointer to this object, so it must be
 * taken off before the object goes.
 */
#include "shell/win32/frm_char.h"

#include "shell/win32/text_win32.h"

namespace orvane::win32 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT_PTR kListSubclass = 1;

}  // namespace

FrmChar::FrmChar(ActionRunner& runner)
    : LaidOutWindow(kFrmCharLayout, L"OrvaneFrmChar", kStyle, nullptr) {
  ::SetWindowSubclass(Control("lstChar"), &FrmChar::ListProcedure, kListSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
  logic_ = std::make_unique<orvane::FrmChar>(runner, *this);
}

FrmChar::~FrmChar() {
  // While the window is open the list could still call back with a dangling pointer. Once it is
  // closed, WM_NCDESTROY has already removed the subclass and the control is gone.
  if (IsOpen()) ::RemoveWindowSubclass(Control("lstChar"), &FrmChar::ListProcedure, kListSubclass);
  logic_.reset();
}

void FrmChar::ShowItems(const std::vector<std::string>& items) {
  const HWND list = Control("lstChar");
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const auto& item : items) {
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(DisplayText(item).c_str()));
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

void FrmChar::EnableActionControls(bool enabled) {
  // The list is included because a click or Enter on it starts an edit.
  EnableControls({"lstChar", "cmdLoad", "cmdSave"}, enabled);
}

void FrmChar::OnCommand(std::string_view name, int code) {
  if (code != BN_CLICKED) return;
  if (name == "cmdLoad") logic_->Load();
  if (name == "cmdSave") logic_->SaveList();
}

bool FrmChar::QueryClose() { return logic_->QueryClose(); }

LRESULT CALLBACK FrmChar::ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR /*id*/, DWORD_PTR self) {
  auto* window = reinterpret_cast<FrmChar*>(self);
  switch (message) {
    case WM_LBUTTONUP: {
      // The list box finishes its own handling of the release first, selection and mouse capture
      // included, before an edit begins.
      const LRESULT result = ::DefSubclassProc(list, message, wParam, lParam);
      const LRESULT hit = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
      // The high word is set when the point lies below the last item.
      if (HIWORD(hit) == 0) window->logic_->EditItem(LOWORD(hit));
      return result;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        const LRESULT selected = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
        if (selected != LB_ERR) window->logic_->EditItem(static_cast<int>(selected));
        // Enter ends here, even with nothing selected, and does not reach the list box.
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      // The dialog keys of a message loop ask this before they act on a key. Claiming Enter brings
      // it to the WM_KEYDOWN case above instead of pressing a default button; other keys keep the
      // list's usual answer.
      if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
          reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN) {
        return ::DefSubclassProc(list, message, wParam, lParam) | DLGC_WANTMESSAGE;
      }
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(list, &FrmChar::ListProcedure, kListSubclass);
      // The message is still passed on below, so that the list box can clean up.
      break;
    default:
      break;
  }
  return ::DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace orvane::win32
