#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/win32/win32_api.h"

namespace orvane::win32 {

// A modal input box over owner: prompt, an edit holding preset, OK and Cancel. The
// answer, or nothing when the person cancels.
std::optional<std::wstring> InputBox(HWND owner, std::wstring_view prompt, std::wstring_view title,
                                     std::wstring_view preset);

// The IDs of its controls, for tests that answer it.
inline constexpr int kInputPromptId = 100;
inline constexpr int kInputEditId = 101;

}  // namespace orvane::win32
