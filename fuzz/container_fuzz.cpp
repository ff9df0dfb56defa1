// libFuzzer target for the container codec. The first byte chooses what the rest is.
//
// Odd: a container as found on disk. It is decoded (whatever its size field claims,
// memory must follow what the stream really holds) and, when that works, split as a
// plain archive. It is also compressed as plain bytes, and decoding that container
// must give it back.
//
// Even: plain bytes, compressed first (the level from the first byte) so that the
// split is reached on every input. Decoding gives them back; with a size field
// smaller than the data, or the stream cut short, the container is refused; with a
// larger one it still decodes to the same bytes. The split of the plain bytes and the
// archive decoded into memory refuse the same inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "archive/archive_image.h"
#include "archive/codec.h"
#include "base/bytes.h"
#include "fuzz_support.h"
#include "platform/error.h"

namespace {

using orvane::fuzz::Check;

const orvane::Path kSource = "fuzz.arc";

std::uint32_t SizeField(std::string_view container) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(container[i]);
  return v;
}

bool Decodes(std::string_view container) {
  try {
    orvane::DecodeContainer(container, kSource);
    return true;
  } catch (const orvane::Error&) {
    return false;
  }
}

void AsFound(std::string_view input, int level) {
  try {
    const std::string plain = orvane::DecodeContainer(input, kSource);
    Check(!plain.empty() && plain.size() <= SizeField(input));
    try {
      orvane::SplitPlainArchive(plain, kSource);
    } catch (const orvane::Error&) {
    }
  } catch (const orvane::Error&) {
  }

  if (input.empty()) return;
  std::string container;
  try {
    container = orvane::CompressBytes(input, level, true, true, kSource);
  } catch (const orvane::Error&) {
    return;  // a stream beyond the container's bound is reported, not written
  }
  Check(SizeField(container) == input.size());
  Check(orvane::DecodeContainer(container, kSource) == input);
}

void CompressedFirst(std::string_view plain, int level) {
  if (plain.empty()) return;
  std::string container;
  try {
    container = orvane::CompressBytes(plain, level, true, true, kSource);
  } catch (const orvane::Error&) {
    return;
  }
  Check(SizeField(container) == plain.size());
  const std::string decoded = orvane::DecodeContainer(container, kSource);
  Check(decoded == plain);

  std::string lying = container;
  lying.replace(0, 4, orvane::LittleEndian32(static_cast<std::uint32_t>(plain.size() - 1)));
  Check(!Decodes(lying));
  Check(!Decodes(lying.substr(0, 4)));
  lying.replace(0, 4, orvane::LittleEndian32(static_cast<std::uint32_t>(plain.size() + 7)));
  Check(orvane::DecodeContainer(lying, kSource) == plain);
  Check(!Decodes(container.substr(0, container.size() - 1)));

  bool splits = true;
  try {
    const orvane::PlainArchive archive = orvane::SplitPlainArchive(decoded, kSource);
    std::size_t total = archive.header.size();
    for (const auto& e : archive.entries) {
      total += orvane::kArchiveSeparator.size() + e.name.size() + 5 + e.data.size();
    }
    Check(total == plain.size());
  } catch (const orvane::Error&) {
    splits = false;
  }
  bool image = true;
  try {
    orvane::ArchiveImage::Decode(container, kSource);
  } catch (const orvane::Error&) {
    image = false;
  }
  Check(splits == image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = orvane::fuzz::Bytes(data + 1, size - 1);
  const int level = static_cast<int>((data[0] >> 1) % 11) - 1;  // -1 (zlib's default) to 9
  if (data[0] & 1) {
    AsFound(rest, level);
  } else {
    CompressedFirst(rest, level);
  }
  return 0;
}
