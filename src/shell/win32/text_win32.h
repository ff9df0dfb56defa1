#pragma once

#include <string>
#include <string_view>

#include "shell/win32/win32_api.h"

namespace orvane::win32 {

// Bytes of a package or ini file, a file name, or a text of the program, for a control:
// the system's 8-bit code page (file names it cannot spell as the platform keeps
// them), every line break as CR LF (what multi-line edits show).
std::wstring DisplayText(std::string_view bytes);

// What the person typed, as bytes of the system's code page ("?" for a character it
// cannot spell).
std::string TypedBytes(std::wstring_view text);

// A window's text, whole.
std::wstring WindowText(HWND window);

}  // namespace orvane::win32
