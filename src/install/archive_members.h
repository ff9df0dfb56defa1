#pragma once

#include <string_view>

#include "archive/archive.h"

namespace orvane {

// A member as the work folder would hold it after an unpack: a plain file name
// that the archive has as an entry (letter case ignored). "header" is the leading
// block, not a member. Lets the engines check a package before anything changes.
bool HasMember(const PlainArchive& archive, std::string_view name);

}  // namespace orvane
