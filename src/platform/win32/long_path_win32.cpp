/*
 * Makes the path full, then picks the prefix by the shape of the result; when a system call fails,
 * the caller gets its path back unchanged.
 */
#include "platform/win32/long_path.h"

#include "platform/win32/windows_api.h"

namespace orvane {
namespace {

bool BeginsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool HasDevicePrefix(const std::wstring& path) {
  return BeginsWith(path, L"\\\\?\\") || BeginsWith(path, L"\\\\.\\");
}

}  // namespace

std::wstring ExtendedPath(const Path& path) {
  const std::wstring given = path.wstring();
  if (given.empty() || HasDevicePrefix(given)) return given;
  const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0) return given;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
  // The size from the first call counts the closing null, a successful length does not: length >=
  // size means the path outgrew the buffer between the calls.
  if (length == 0 || length >= size) return given;
  full.resize(length);
  if (HasDevicePrefix(full)) return full;  // "NUL" and the like
  // substr(2) drops the leading "\\", which the new prefix replaces.
  if (BeginsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return full;
}

}  // namespace orvane
