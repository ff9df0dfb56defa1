// libFuzzer target for the line-ending normalisation of package files. The output
// must hold no line break but CR LF and no marker "%CR%", must be the input with
// each line break (CR LF, CR, LF) or marker replaced by one CR LF and nothing else
// changed, must stay as it is when normalised again, and the file form must write
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/fs.h"
#include "profile/line_endings.h"

namespace {

using orvane::fuzz::Check;

constexpr std::string_view kMarker = "%CR%";

// The length of the line break or marker at the front of s; 0 when there is none.
std::size_t BreakAt(std::string_view s) {
  if (s.substr(0, 2) == "\r\n") return 2;
  if (!s.empty() && (s.front() == '\r' || s.front() == '\n')) return 1;
  if (s.substr(0, kMarker.size()) == kMarker) return kMarker.size();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder folder("line-endings");
  const std::string_view input = orvane::fuzz::Bytes(data, size);
  const std::string out = orvane::NormalizedLineEndings(input);

  Check(out.find(kMarker) == std::string::npos);
  // Cut at its CR LFs, the output gives the pieces of the input between its line
  // breaks, in order.
  std::size_t at = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t crlf = out.find("\r\n", from);
    const std::string_view piece = std::string_view(out).substr(
        from, crlf == std::string::npos ? std::string::npos : crlf - from);
    Check(piece.find_first_of("\r\n") == std::string_view::npos);
    Check(input.substr(at, piece.size()) == piece);
    at += piece.size();
    if (crlf == std::string::npos) break;
    const std::size_t lineBreak = BreakAt(input.substr(at));
    Check(lineBreak > 0);
    at += lineBreak;
    from = crlf + 2;
  }
  Check(at == input.size());

  Check(orvane::NormalizedLineEndings(out) == out);

  const orvane::Path file = folder.path() / "Package.ini";
  orvane::WriteFile(file, input);
  orvane::NormalizeLineEndings(file);
  Check(orvane::ReadFile(file) == out);
  return 0;
}
