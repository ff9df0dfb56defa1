#include "install/content_ids.h"

#include <limits>

#include "base/text.h"
#include "platform/error.h"
#include "profile/profile.h"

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
  if (whole.empty() && fraction.empty()) return std::nullopt;
  auto digits = [](std::string_view s) {
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : whole) {
    value = value * 10 + (c - '0');
    if (value > (std::int64_t{1} << 32)) return std::nullopt;
  }
  // Round the magnitude to the nearest whole number, a half to the even one.
  if (!fraction.empty()) {
    const char first = fraction.front();
    const bool restNonZero = fraction.find_first_not_of('0', 1) != std::string_view::npos;
    if (first > '5' || (first == '5' && restNonZero) || (first == '5' && value % 2 == 1)) {
      ++value;
    }
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

void AssignContentIds(const Path& mk9gamePath, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const auto current =
        ParseWholeNumber(ReadIniString(mk9gamePath, kContentIdSection, name, true));
    if (current && *current > 0) continue;

    const std::string nameLower = LowerAscii(name);
    const std::string text = ReadIniSection(mk9gamePath, kContentIdSection);
    std::int64_t maximum = 0;
    bool present = false;
    for (const std::string& entry : SplitSectionText(text)) {
      const std::string_view line(entry);
      const std::size_t first = line.find('=');
      if (LowerAscii(line.substr(0, first)) == nameLower) {
        present = true;
        break;
      }
      if (first == std::string_view::npos) continue;
      const std::size_t second = line.find('=', first + 1);
      const auto value = ParseWholeNumber(line.substr(first + 1, second == std::string_view::npos
                                                                     ? std::string_view::npos
                                                                     : second - first - 1));
      if (value && *value > maximum) maximum = *value;
    }
    if (present) continue;

    std::int64_t id = 0;
    if (name.find('_') == std::string::npos) {
      id = maximum + 1000;
    } else {
      id = maximum + 1;
      if (id % 10 == 1) ++id;
    }
    if (id > std::numeric_limits<std::int32_t>::max()) {
      throw Error("No content ID is left for \"" + name + "\": the highest ID in [" +
                  std::string(kContentIdSection) + "] is " + std::to_string(maximum) + ".");
    }
    WriteIniString(mk9gamePath, kContentIdSection, name, std::to_string(id));
  }
}

}  // namespace orvane
