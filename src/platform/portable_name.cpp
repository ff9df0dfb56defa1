/*
 * Judges names by their text alone and words the reason for a refusal. All bytes are checked
 * first, then the components from left to right, and the first problem found is the one reported.
 * IsPortableName only asks whether there was a reason, so the two cannot disagree.
 */
#include "platform/portable_name.h"

#include <array>

#include "base/text.h"

namespace orvane {
namespace {

// The part of a component that Windows matches against its device names: up to the
// first dot, less trailing spaces ("NUL .txt" is the device too).
std::string_view DeviceStem(std::string_view component) {
  // Without a dot the whole component is the stem; "NUL.tar.gz" gives "NUL".
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return stem;
}

bool IsDeviceName(std::string_view stem) {
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kPlain) {
    if (EqualsIgnoringCase(stem, device)) return true;
  }
  if (stem.size() < 4) return false;
  const std::string_view head = stem.substr(0, 3);
  if (!EqualsIgnoringCase(head, "COM") && !EqualsIgnoringCase(head, "LPT")) return false;
  const std::string_view digit = stem.substr(3);
  // "COM1" is a device, but "COM0" and "COM10" are not: the rest must be a single digit from 1 to
  // 9 or a superscript below.
  if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
  // Windows also takes the superscript digits 1-3, here in Windows-1252 and in UTF-8.
  for (std::string_view superscript :
       {"\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
    if (digit == superscript) return true;
  }
  return false;
}

std::optional<std::string> ComponentReason(std::string_view component) {
  // Empty components come from leading, doubled or trailing separators. They must leave here,
  // since back() below needs a character.
  if (component.empty() || component == "." || component == "..") return std::nullopt;
  const std::string quoted = "\"" + std::string(component) + "\"";
  // Asked before the ending, so "NUL." is reported as a device and not for its dot.
  if (IsDeviceName(DeviceStem(component))) return quoted + " is a device name on Windows";
  if (component.back() == '.' || component.back() == ' ') {
    return quoted + " ends in a dot or a space, which Windows drops";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> NonPortableReason(std::string_view name) {
  for (char c : name) {
    // Where char is signed, bytes from 128 up would be negative and pass for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32) {
      return "the name holds the control byte " + std::to_string(byte);
    }
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return std::string("the name holds the character ") + c + ", which Windows refuses in names";
    }
  }
  bool first = true;
  std::size_t begin = 0;
  // begin may equal the size, which gives one empty component after a trailing separator or for an
  // empty name; the step past end then stops the loop.
  while (begin <= name.size()) {
    std::size_t end = begin;
    while (end < name.size() && !IsNameSeparator(name[end])) ++end;
    const std::string_view component = name.substr(begin, end - begin);
    // Empty and "." components do not count as the first, so ".\-x" is refused like "-x", while
    // "a\-x" passes.
    if (first && !component.empty() && component != ".") {
      if (component.front() == '-') {
        return "the name begins with \"-\", which a tool would take for an option";
      }
      first = false;
    }
    if (auto reason = ComponentReason(component)) return reason;
    begin = end + 1;
  }
  return std::nullopt;
}

bool IsPortableName(std::string_view name) { return !NonPortableReason(name).has_value(); }

}  // namespace orvane
