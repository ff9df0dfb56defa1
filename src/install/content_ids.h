#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace orvane {

inline constexpr std::string_view kContentIdSection = "Player.DownloadContentID";

// Text taken as a number and converted to the nearest whole number, halves to
// the even one ("2.5" gives 2, "3.5" gives 4). Blanks around it are allowed.
// nullopt when the text is no number or the result leaves the signed 32-bit range.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// Gives each name that has no positive ID an entry in the content ID section of
// mk9gamePath: the highest ID present plus 1000, or plus 1 (never ending in the
// digit 1) for a name with "_". A name already present with 0 keeps it.
// Throws Error when a new ID would leave the signed 32-bit range.
void AssignContentIds(const Path& mk9gamePath, const std::vector<std::string>& names);

}  // namespace orvane
