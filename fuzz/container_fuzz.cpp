// libFuzzer target for the container codec. The input is decoded as a container
// (whatever its size field claims, memory must follow what the stream really holds)
// and, when that works, split as a plain archive. The input is also compressed as
// plain bytes, and decoding that container must give the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "archive/codec.h"
#include "platform/error.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t SizeField(std::string_view container) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(container[i]);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const orvane::Path source = "fuzz.arc";

  try {
    const std::string plain = orvane::DecodeContainer(input, source);
    Check(!plain.empty() && plain.size() <= SizeField(input));
    try {
      orvane::SplitPlainArchive(plain, source);
    } catch (const orvane::Error&) {
    }
  } catch (const orvane::Error&) {
  }

  if (input.empty()) return 0;
  const int level = static_cast<int>(size % 11) - 1;  // -1 (zlib's default) to 9
  std::string container;
  try {
    container = orvane::CompressBytes(input, level, true, true, source);
  } catch (const orvane::Error&) {
    return 0;  // a stream beyond the container's bound is reported, not written
  }
  Check(SizeField(container) == size);
  Check(orvane::DecodeContainer(container, source) == input);
  return 0;
}
