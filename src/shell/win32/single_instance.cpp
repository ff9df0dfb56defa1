#include "shell/win32/single_instance.h"

namespace orvane::win32 {
namespace {

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring MarkOf(const std::string& key) { return L"Orvane." + Wide(key); }

struct Search {
  const std::wstring* mark;
  HWND found;
};

BOOL CALLBACK FindMarked(HWND window, LPARAM lParam) {
  auto& search = *reinterpret_cast<Search*>(lParam);
  if (::GetPropW(window, search.mark->c_str()) == nullptr) return TRUE;
  search.found = window;
  return FALSE;
}

void BringForward(HWND window) {
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::ShowWindow(window, SW_SHOW);
  // A message box or the sorter it owns comes first when it is the one in use.
  const HWND popup = ::GetLastActivePopup(window);
  ::SetForegroundWindow(popup != nullptr ? popup : window);
}

}  // namespace

HWND FindInstanceWindow(const std::string& key) {
  const std::wstring mark = MarkOf(key);
  Search search{&mark, nullptr};
  ::EnumWindows(&FindMarked, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::unique_ptr<InstanceClaim> InstanceClaim::Claim(const std::string& key) {
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + Wide(key)).c_str());
  if (mutex != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::unique_ptr<InstanceClaim>(new InstanceClaim(mutex, MarkOf(key)));
  }
  if (mutex == nullptr) {
    // Without the mutex, the mark alone decides.
    if (FindInstanceWindow(key) == nullptr) {
      return std::unique_ptr<InstanceClaim>(new InstanceClaim(nullptr, MarkOf(key)));
    }
  } else {
    ::CloseHandle(mutex);
  }
  // The other start may still be choosing its folder or recovering: its window comes.
  for (int i = 0; i < 50; ++i) {
    if (const HWND window = FindInstanceWindow(key)) {
      BringForward(window);
      break;
    }
    ::Sleep(100);
  }
  return nullptr;
}

InstanceClaim::~InstanceClaim() {
  if (window_ != nullptr && ::IsWindow(window_)) ::RemovePropW(window_, mark_.c_str());
  if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

void InstanceClaim::SetWindow(HWND window) {
  window_ = window;
  ::SetPropW(window, mark_.c_str(), reinterpret_cast<HANDLE>(1));
}

}  // namespace orvane::win32
