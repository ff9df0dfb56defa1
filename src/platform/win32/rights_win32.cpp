#include "platform/rights.h"

#include "platform/win32/windows_api.h"

#include <commctrl.h>
#include <shlobj.h>

namespace orvane {

bool InitCommonControlClasses() {
  INITCOMMONCONTROLSEX classes;
  classes.dwSize = sizeof classes;  // 8: two 32-bit fields
  classes.dwICC = ICC_USEREX_CLASSES;
  static_assert(sizeof classes == 8);
  return ::InitCommonControlsEx(&classes) != FALSE;
}

bool HasAdministratorRights(const GameFolder& /*game*/) { return ::IsUserAnAdmin() != FALSE; }

std::optional<Path> UnwritableGameFolder(const GameFolder& /*game*/) { return std::nullopt; }

}  // namespace orvane
