/*
 * Reads a decimal number as text and rounds it to a 32-bit whole number, in integer arithmetic
 * throughout.
 */
#include "package/content_id.h"

#include <limits>

#include "base/text.h"

namespace orvane {

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Either part may be empty ("5.", ".5"), not both.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // An empty whole part counts as 0, so ".5" is read as 0.5. The bound of 2^32 leaves ample room
  // in 64 bits for rounding up and changing the sign.
  const auto wholeValue = whole.empty() ? std::optional<std::uint64_t>(0)
                                        : ParseDigits(whole, std::uint64_t{1} << 32);
  if (!wholeValue || fraction.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  auto value = static_cast<std::int64_t>(*wholeValue);
  // Round the magnitude to the nearest whole number, a half to the even one.
  if (!fraction.empty()) {
    const char first = fraction.front();
    const bool restNonZero = fraction.find_first_not_of('0', 1) != std::string_view::npos;
    // "2.5" gives 2, "3.5" gives 4 and "2.51" gives 3.
    if (first > '5' || (first == '5' && restNonZero) || (first == '5' && value % 2 == 1)) {
      ++value;
    }
  }
  if (negative) value = -value;
  // Tested after rounding and sign: "-2147483648" passes, while "2147483647.5" rounds up to
  // 2147483648 and is refused.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace orvane
