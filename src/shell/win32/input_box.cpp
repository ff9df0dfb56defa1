/*
 * Builds a small dialog in memory, runs it modally and returns the text typed. InputBox lays out
 * the template and passes an Exchange to the dialog procedure, which fills the controls from it
 * and on OK writes the answer back. The Exchange lives on InputBox's stack, which is enough
 * because the modal call does not return before the dialog has ended.
 */
#include "shell/win32/input_box.h"

#include <vector>

namespace orvane::win32 {
namespace {

// An in-memory dialog template (DLGTEMPLATE and its items), DWORD-aligned as
// DialogBoxIndirect wants it.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, short width, short height, std::wstring_view caption,
                 std::wstring_view font, WORD points) {
    // The order is fixed by the template format: header, menu, class, caption, then the point size
    // and typeface that DS_SETFONT announces.
    Align();
    Add(DLGTEMPLATE{style, 0, 0, 0, 0, width, height});
    Word(0);  // no menu
    Word(0);  // the standard class
    Text(caption);
    Word(points);
    Text(font);
  }

  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
            std::wstring_view text) {
    Align();
    // Counts the item in the header at the front. The address is taken afresh each time, as adding
    // words can move the vector's storage.
    ++reinterpret_cast<DLGTEMPLATE*>(words_.data())->cdit;
    Add(DLGITEMTEMPLATE{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id});
    // 0xFFFF says that a class atom follows instead of a class name.
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
  }

  // Valid only until the next Item, which may reallocate.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  template <typename T>
  void Add(const T& value) {
    const auto* p = reinterpret_cast<const WORD*>(&value);
    words_.insert(words_.end(), p, p + sizeof(T) / sizeof(WORD));
  }
  void Word(WORD w) { words_.push_back(w); }
  void Text(std::wstring_view text) {
    for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }
  void Align() {
    // Two words make a DWORD, so an odd count gets one word of padding: 15 becomes 16, or 32
    // bytes.
    if (words_.size() % 2 != 0) words_.push_back(0);
  }

  std::vector<WORD> words_;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

// Carries the prompt and preset in and the answer out; text serves for both.
struct Exchange {
  std::wstring prompt, text;
};

INT_PTR CALLBACK InputProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Only this message brings the pointer, so it is stored in the dialog for the OK case to
      // fetch.
      auto* exchange = reinterpret_cast<Exchange*>(lParam);
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      ::SetDlgItemTextW(dialog, kInputPromptId, exchange->prompt.c_str());
      const HWND edit = ::GetDlgItem(dialog, kInputEditId);
      ::SetWindowTextW(edit, exchange->text.c_str());
      ::SendMessageW(edit, EM_SETSEL, 0, -1);
      ::SetFocus(edit);
      // TRUE would let the dialog manager move the focus to the first tab stop, the OK button.
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* exchange = reinterpret_cast<Exchange*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        const HWND edit = ::GetDlgItem(dialog, kInputEditId);
        // One more than the length, for the null that GetWindowTextW writes: "abc" gets 4
        // characters and is cut back to n = 3.
        exchange->text.assign(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
        const int n =
            ::GetWindowTextW(edit, exchange->text.data(), static_cast<int>(exchange->text.size()));
        exchange->text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

std::optional<std::wstring> InputBox(HWND owner, std::wstring_view prompt, std::wstring_view title,
                                     std::wstring_view preset) {
  // The prompt on the left, OK and Cancel on the right, the answer along the bottom.
  DialogTemplate t(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 260,
                   94, title, L"MS Shell Dlg 2", 8);
  // The text is left empty here and set in WM_INITDIALOG. SS_NOPREFIX shows an ampersand as it is
  // instead of underlining the next letter.
  t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 186, 56, kInputPromptId, kStatic, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 203, 7, 50, 14, IDOK, kButton, L"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 203, 25, 50, 14, IDCANCEL, kButton, L"Cancel");
  t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 72, 246, 14, kInputEditId, kEdit, L"");
  Exchange exchange{std::wstring(prompt), std::wstring(preset)};
  const INT_PTR result =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), owner, &InputProcedure,
                                reinterpret_cast<LPARAM>(&exchange));
  // Covers Cancel and also a dialog that could not be created. OK on an empty field still returns
  // a value, the empty string.
  if (result != IDOK) return std::nullopt;
  return exchange.text;
}

}  // namespace orvane::win32
