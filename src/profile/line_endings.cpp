#include "profile/line_endings.h"

#include "base/text.h"

namespace orvane {
namespace {

constexpr std::string_view kMarker = "%CR%";

}  // namespace

// Done in these four passes, not one, because a marker can join the text around it
// into a new "%CR%" (as in "%CR" LF "CR%"), and the last pass must see that.
std::string NormalizedLineEndings(std::string_view text) {
  std::string s = ReplaceAll(text, "\r\n", kMarker);
  s = ReplaceAll(s, "\n", kMarker);
  s = ReplaceAll(s, "\r", kMarker);
  return ReplaceAll(s, kMarker, "\r\n");
}

void NormalizeLineEndings(const Path& path) {
  WriteFileAtomically(path, NormalizedLineEndings(ReadFile(path)));
}

}  // namespace orvane
