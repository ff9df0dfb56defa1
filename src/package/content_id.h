#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "archive/archive.h"

namespace orvane {

// The game's table of download content IDs: a section of the member kContentIdMember
// of the main archive.
inline constexpr std::string_view kContentIdSection = "Player.DownloadContentID";

// Text taken as a number and converted to the nearest whole number, halves to
// the even one ("2.5" gives 2, "3.5" gives 4). Blanks around it are allowed.
// nullopt when the text is no number or the result leaves the signed 32-bit range.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

}  // namespace orvane
