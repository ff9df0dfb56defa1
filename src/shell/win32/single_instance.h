#pragma once

#include <memory>
#include <string>

#include "shell/win32/win32_api.h"

namespace orvane::win32 {

// This process's hold on a game folder (its InstanceKey): a named mutex while the
// program starts, then a mark on its main window, so that a second start on the same
// folder brings that window forward rather than open another one over it.
class InstanceClaim {
 public:
  // The claim on key; null when another start holds it, whose window (once it has
  // one, waiting a few seconds for it) is then restored and brought forward.
  static std::unique_ptr<InstanceClaim> Claim(const std::string& key);
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

  // Marks window as the one a second start brings forward.
  void SetWindow(HWND window);

 private:
  InstanceClaim(HANDLE mutex, std::wstring mark) : mutex_(mutex), mark_(std::move(mark)) {}

  HANDLE mutex_;
  std::wstring mark_;
  HWND window_ = nullptr;
};

// The window marked for key, or null.
HWND FindInstanceWindow(const std::string& key);

}  // namespace orvane::win32
