#include "profile/line_endings.h"

namespace orvane {
namespace {

constexpr std::string_view kMarker = "%CR%";

}  // namespace

// One pass from left to right: a CR LF pair, a lone CR, a lone LF and a text "%CR%"
// each become one CR LF. Replacing the line breaks by the marker first and the
// marker by CR LF afterwards would let a marker join the text around it into a new
// "%CR%" (as in "%CR" LF "CR%"), adding a line break and changing that text.
std::string NormalizedLineEndings(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      out += "\r\n";
    } else if (c == '%' && text.substr(i, kMarker.size()) == kMarker) {
      i += kMarker.size();
      out += "\r\n";
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

std::string NormalizedLineEndings(std::string&& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool pair = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if ((c == '\r' && !pair) || c == '\n' ||
        (c == '%' && std::string_view(text).substr(i, kMarker.size()) == kMarker)) {
      return NormalizedLineEndings(std::string_view(text));
    }
    if (pair) ++i;
  }
  return std::move(text);
}

void NormalizeLineEndings(const Path& path) {
  WriteFileAtomically(path, NormalizedLineEndings(ReadFile(path)));
}

}  // namespace orvane
