#pragma once

#include <string>

#include "platform/fs.h"

namespace orvane {

// The form of path that the wide file functions take past MAX_PATH: the full path
// behind "\\?\" ("\\?\UNC\server\share\..." for a UNC path). Such a path is not
// normalised by the system, so it is made full here ("/" becomes "\", "." and ".."
// are resolved). A path that already has a "\\?\" or "\\.\" prefix, or that the
// system makes a device path, is left as it is.
std::wstring ExtendedPath(const Path& path);

}  // namespace orvane
