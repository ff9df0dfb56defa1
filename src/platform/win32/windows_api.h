#pragma once

// The one place that includes windows.h. The program's own file functions have
// names that no Win32 macro takes (platform/fs.h), so nothing needs undefining.
#include <windows.h>

#include <string>

namespace orvane {

// The system's words for the error err ("Access is denied"); "system error N" when it
// has none.
std::string SystemReason(DWORD err);

}  // namespace orvane
