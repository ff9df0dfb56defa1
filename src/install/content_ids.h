#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/content_id.h"
#include "platform/fs.h"
#include "profile/profile.h"

namespace orvane {

// Gives each name that has no positive ID an entry in the content ID section of
// mk9gamePath: the highest ID present plus 1000, or plus 1 (never ending in the
// digit 1) for a name with "_". A name already present with 0 keeps it.
// Throws Error when a new ID would leave the signed 32-bit range.
void AssignContentIds(IniDocument& mk9game, const std::vector<std::string>& names);
// The same on the member's file.
void AssignContentIds(const Path& mk9gamePath, const std::vector<std::string>& names);

}  // namespace orvane
