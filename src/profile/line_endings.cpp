#include "profile/line_endings.h"

namespace orvane {
namespace {

constexpr std::string_view kMarker = "%CR%";

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = text.find(from, pos);
    out.append(text.substr(pos, hit - pos));
    if (hit == std::string_view::npos) break;
    out.append(to);
    pos = hit + from.size();
  }
  return out;
}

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
