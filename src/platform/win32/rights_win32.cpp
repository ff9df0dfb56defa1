/*
 * Both answers ignore the game folder: administrator rights are the process's own, and no folder
 * is reported unwritable.
 */
#include "platform/rights.h"

#include "platform/win32/windows_api.h"

#include <shlobj.h>

namespace orvane {

bool HasAdministratorRights(const GameFolder& /*game*/) { return ::IsUserAnAdmin() != FALSE; }

std::optional<Path> UnwritableGameFolder(const GameFolder& /*game*/) { return std::nullopt; }

}  // namespace orvane
