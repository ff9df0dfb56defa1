// libFuzzer target for the ini reader and writer. The input is three length bytes,
// then a section name, a key, a value (also used as section lines split at "|"),
// and the rest is the file. Beyond not crashing, a write followed by a read of what
// was written must give it back whenever the names and the value are plain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "profile/profile.h"

namespace {

constexpr std::string_view kBlanks = " \t\v";

std::string_view Trim(std::string_view s, std::string_view chars) {
  const std::size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

const std::string_view kBreaks("\r\n\0", 3);

// A name that the writer puts in the file so that the reader finds it again.
bool PlainName(std::string_view name, std::string_view forbidden) {
  const std::string_view trimmed = Trim(name, " ");
  return !HasAny(name, kBreaks) && !HasAny(name, forbidden) && Trim(trimmed, kBlanks) == trimmed;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t lengths[3] = {data[0] & 15u, data[1] & 15u, data[2] & 63u};
  input.remove_prefix(3);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t n = lengths[i] < input.size() ? lengths[i] : input.size();
    parts[i] = input.substr(0, n);
    input.remove_prefix(n);
  }
  const std::string_view section = parts[0], key = parts[1], value = parts[2], file = input;

  const std::string read = orvane::ReadIniStringIn(file, section, key, false);
  Check(read.size() <= 9999 && !HasAny(read, std::string_view("\0", 1)));
  const std::string entries = orvane::ReadIniSectionIn(file, section);
  Check(entries.find(std::string_view("\0\0", 2)) == std::string::npos);
  Check(entries.empty() || (entries.front() != '\0' && entries.back() != '\0'));

  const std::string written = orvane::WithIniString(file, section, key, value);
  const std::string_view trimmedKey = Trim(key, " ");
  if (PlainName(section, "]") && PlainName(key, "=") && !HasAny(value, kBreaks) &&
      (trimmedKey.empty() || (trimmedKey.front() != '[' && trimmedKey.front() != ';'))) {
    std::string_view expected = Trim(value, kBlanks);
    if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
        expected.back() == expected.front()) {
      expected = expected.substr(1, expected.size() - 2);
    }
    Check(orvane::ReadIniStringIn(written, section, key, false) == expected);
  }

  std::string lines(value);
  bool plainLines = PlainName(section, "]");
  for (char& c : lines) {
    if (c == '|') c = '\0';
  }
  std::string expectedEntries;
  std::size_t pos = 0;
  while (!lines.empty() && plainLines) {
    const std::size_t nul = lines.find('\0', pos);
    const std::string_view line = std::string_view(lines).substr(pos, nul - pos);
    const std::string_view trimmed = Trim(line, kBlanks);
    plainLines = !HasAny(line, "\r\n") && !trimmed.empty() && trimmed.front() != '[' &&
                 trimmed.front() != ';';
    if (!expectedEntries.empty() || pos > 0) expectedEntries.push_back('\0');
    expectedEntries.append(trimmed);
    if (nul == std::string::npos) break;
    pos = nul + 1;
  }
  const std::string replaced = orvane::WithIniSection(file, section, lines);
  if (plainLines) Check(orvane::ReadIniSectionIn(replaced, section) == expectedEntries);
  return 0;
}
