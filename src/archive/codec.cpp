#include "archive/codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/bytes.h"
#include "platform/error.h"

namespace orvane {
namespace {

constexpr const char* kCompressionError = "Compression error:";
constexpr const char* kUncompressionError = "Uncompression error:";

[[noreturn]] void Damaged(const Path& source, const std::string& why) {
  throw Error::OnPath(kUncompressionError, source, "the file is damaged (" + why + ")");
}

// Inflates a zlib stream whose content may be at most limit bytes; bytes after the
// stream's end are ignored. The buffer grows with what the stream really holds, so a
// size field claiming far more than the file can hold costs no memory.
std::string Inflate(std::string_view stream, std::uint64_t limit, const Path& source) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    throw Error::OnPath(kUncompressionError, source, "zlib could not start");
  }
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  const std::uint64_t capacity = limit + 1;  // one byte past the limit shows an overrun
  const std::uint64_t firstGuess = 16 * static_cast<std::uint64_t>(stream.size()) + (1u << 20);
  std::string out;
  out.resize(static_cast<std::size_t>(std::min(capacity, firstGuess)));

  const auto* next = reinterpret_cast<const Bytef*>(stream.data());
  std::size_t inLeft = stream.size();
  std::size_t produced = 0;
  for (;;) {
    if (z.avail_in == 0 && inLeft > 0) {
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(inLeft, UINT_MAX));
      next += z.avail_in;
      inLeft -= z.avail_in;
    }
    if (produced == out.size()) {
      out.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(capacity, 2 * static_cast<std::uint64_t>(out.size()))));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
    const uInt room = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (produced > limit) {
      Damaged(source, "its data is longer than the " + std::to_string(limit) +
                          " bytes that its size field states");
    }
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && inLeft == 0) {
      Damaged(source, "the compressed data ends early");
    }
    if (rc == Z_BUF_ERROR) continue;
    if (rc == Z_MEM_ERROR) throw Error::OnPath(kUncompressionError, source, "out of memory");
    Damaged(source, z.msg ? z.msg : "zlib error " + std::to_string(rc));
  }
  out.resize(produced);
  return out;
}

Path WithoutLastThree(const Path& path) {
  std::string bytes = PathToBytes(path);
  if (bytes.size() <= 3) {
    throw Error::OnPath("Cannot name the output of", path, "the name is too short");
  }
  bytes.resize(bytes.size() - 3);
  return PathFromBytes(bytes);
}

}  // namespace

void InvertBytes(std::string& bytes) {
  char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    w = ~w;
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] = static_cast<char>(~static_cast<unsigned char>(p[i]));
}

std::string CompressBytes(std::string_view plain, int level, bool writeSizeHeader, bool invertBytes,
                          const Path& source) {
  const std::size_t n = plain.size();
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Error::OnPath(kCompressionError, source, "the file is larger than 2 GiB");
  }
  std::string inverted;
  std::string_view input = plain;
  if (invertBytes) {
    inverted.assign(plain);
    InvertBytes(inverted);
    input = inverted;
  }
  // The container's own bound; streams that do not fit it are a compression failure.
  const auto capacity = static_cast<uLongf>(std::nearbyint(1.01 * static_cast<double>(n) + 12.0));
  const std::size_t offset = writeSizeHeader ? 4 : 0;
  std::string out;
  if (writeSizeHeader) AppendLittleEndian32(out, static_cast<std::uint32_t>(n));
  out.resize(offset + capacity);
  uLongf written = capacity;
  const int rc =
      compress2(reinterpret_cast<Bytef*>(out.data() + offset), &written,
                reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(n), level);
  if (rc != Z_OK) {
    throw Error::OnPath(kCompressionError, source,
                        rc == Z_STREAM_ERROR ? "invalid compression level " + std::to_string(level)
                        : rc == Z_MEM_ERROR  ? std::string("out of memory")
                                             : std::string("the compressed data does not fit"));
  }
  out.resize(offset + written);
  return out;
}

std::string DecodeContainer(std::string_view container, const Path& source) {
  if (container.size() < 4) Damaged(source, "it is shorter than its 4-byte size field");
  const auto size = static_cast<std::int32_t>(ReadLittleEndian32(container));
  if (size == 0) Damaged(source, "its size field is 0");
  if (size < 0) Damaged(source, "its size field is negative");
  std::string plain = Inflate(container.substr(4), static_cast<std::uint64_t>(size), source);
  InvertBytes(plain);
  return plain;
}

void CompressFile(const Path& inputPath, const Path& outputPath, int level, bool writeSizeHeader,
                  bool invertBytes) {
  const std::string plain = ReadFile(inputPath);
  if (plain.empty()) throw Error::OnPath("Cannot compress", inputPath, "the file is empty");
  const std::string packed = CompressBytes(plain, level, writeSizeHeader, invertBytes, inputPath);
  if (outputPath.empty()) {
    WriteFileAtomically(inputPath, packed);
  } else {
    WriteFile(outputPath, packed);
  }
}

void UncompressFile(const Path& inputPath, std::int32_t expectedSize, int startPosition,
                    bool invertBytes, const Path& outputPath) {
  if (startPosition < 1) {
    throw Error::OnPath(kUncompressionError, inputPath,
                        "start position " + std::to_string(startPosition) + " is before the file");
  }
  if (expectedSize < 0) Damaged(inputPath, "its size is negative");
  const std::string bytes = ReadFile(inputPath);
  std::string_view data(bytes);
  data.remove_prefix(std::min(data.size(), static_cast<std::size_t>(startPosition - 1)));
  std::uint64_t size = static_cast<std::uint64_t>(expectedSize);
  if (expectedSize == 0) {
    if (data.size() < 4) Damaged(inputPath, "it is shorter than its 4-byte size trailer");
    size = ReadLittleEndian32(data.substr(data.size() - 4));
    data.remove_suffix(4);
  }
  std::string out = Inflate(data, size, inputPath);
  if (invertBytes) InvertBytes(out);
  WriteFile(outputPath.empty() ? WithoutLastThree(inputPath) : outputPath, out);
}

void DecompressArchive(const Path& containerPath, const Path& outputPath) {
  const std::string plain = DecodeContainer(ReadFile(containerPath), containerPath);
  WriteFile(outputPath.empty() ? WithoutLastThree(containerPath) : outputPath, plain);
}

}  // namespace orvane
