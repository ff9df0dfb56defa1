#include "archive/codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "base/parallel.h"
#include "platform/error.h"

namespace orvane {
namespace {

constexpr const char* kCompressionError = "Compression error:";
constexpr const char* kUncompressionError = "Uncompression error:";

[[noreturn]] void Damaged(const Path& source, const std::string& why) {
  throw Error::OnPath(kUncompressionError, source, "the file is damaged (" + why + ")");
}

// A deflate stream begun (init is deflateInit's result) and ended with its scope.
class DeflateScope {
 public:
  DeflateScope(z_stream& z, int init, int level, const Path& source) : z_(z) {
    if (init != Z_OK) {
      throw Error::OnPath(kCompressionError, source,
                          init == Z_STREAM_ERROR
                              ? "invalid compression level " + std::to_string(level)
                              : std::string("out of memory"));
    }
  }
  DeflateScope(const DeflateScope&) = delete;
  DeflateScope& operator=(const DeflateScope&) = delete;
  ~DeflateScope() { deflateEnd(&z_); }

 private:
  z_stream& z_;
};

[[noreturn]] void TooLargeToCompress(const Path& source) {
  throw Error::OnPath(kCompressionError, source,
                      "the file is larger than " + std::to_string(kMaxPlainSize >> 20) +
                          " MiB, the most this tool writes");
}

// One inflation of a zlib stream; bytes after the stream's end are ignored. The bytes
// go to out (whose size is the room) or, without out, to a small buffer that only
// counts them. Throws as soon as more than limit bytes have come out.
template <typename TooLong>
std::uint64_t InflatePass(std::string_view stream, std::uint64_t limit, std::string* out,
                          const Path& source, TooLong tooLong) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    throw Error::OnPath(kUncompressionError, source, "zlib could not start");
  }
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  std::string scratch(out == nullptr ? std::size_t{1} << 16 : 0, '\0');
  const auto* next = reinterpret_cast<const Bytef*>(stream.data());
  std::size_t inLeft = stream.size();
  std::uint64_t produced = 0;
  for (;;) {
    if (z.avail_in == 0 && inLeft > 0) {
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(inLeft, UINT_MAX));
      next += z.avail_in;
      inLeft -= z.avail_in;
    }
    char* window = scratch.data();
    std::size_t room = scratch.size();
    if (out != nullptr) {
      window = out->data() + produced;
      room = out->size() - static_cast<std::size_t>(produced);
    }
    z.next_out = reinterpret_cast<Bytef*>(window);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
    const uInt before = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    produced += before - z.avail_out;
    if (produced > limit) tooLong();
    if (rc == Z_STREAM_END) return produced;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && inLeft == 0) {
      Damaged(source, "the compressed data ends early");
    }
    if (rc == Z_BUF_ERROR) continue;
    if (rc == Z_MEM_ERROR) throw Error::OnPath(kUncompressionError, source, "out of memory");
    Damaged(source, z.msg ? z.msg : "zlib error " + std::to_string(rc));
  }
}

// How many times its stream's size a stated plain size may be and still be trusted.
constexpr std::uint64_t kTrustedRatio = 16;

// Inflates a zlib stream whose content may be at most statedSize bytes (and never
// more than kMaxPlainSize). Where the stated size is larger than kTrustedRatio times the
// stream, a first pass only measures, so a stream that inflates past the limit is
// refused holding nothing of it; the second fills a buffer of exactly the plain size.
std::string Inflate(std::string_view stream, std::uint64_t statedSize, const Path& source) {
  const std::uint64_t limit = std::min(statedSize, kMaxPlainSize);
  const auto tooLong = [&] {
    if (statedSize <= kMaxPlainSize) {
      Damaged(source, "its data is longer than the " + std::to_string(statedSize) +
                          " bytes that its size field states");
    }
    throw Error::OnPath(kUncompressionError, source,
                        "its data is longer than " + std::to_string(kMaxPlainSize >> 20) +
                            " MiB, the most this tool reads; the archive is refused");
  };
  // A stated size within a few times the stream's own is taken at its word: one pass
  // into a buffer of that size, which a size field that lies costs no more than a
  // file that many times larger would.
  if (limit <= kTrustedRatio * stream.size() + (std::uint64_t{1} << 16)) {
    std::string out(static_cast<std::size_t>(limit) + 1, '\0');
    const std::uint64_t size = InflatePass(stream, limit, &out, source, tooLong);
    out.resize(static_cast<std::size_t>(size));
    if (size < limit) out.shrink_to_fit();
    return out;
  }
  const std::uint64_t size = InflatePass(stream, limit, nullptr, source, tooLong);
  // One byte of room beyond the size shows a stream that changed between the passes.
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  InflatePass(stream, size, &out, source,
              [&] { Damaged(source, "it read differently the second time"); });
  out.resize(static_cast<std::size_t>(size));
  return out;
}

void InvertRange(char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    w = ~w;
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] = static_cast<char>(~static_cast<unsigned char>(p[i]));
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

void InvertBytes(std::string& bytes) { InvertRange(bytes.data(), bytes.size()); }

std::string CompressPieces(const std::vector<std::string_view>& pieces, int level,
                           bool writeSizeHeader, bool invertBytes, const Path& source) {
  std::size_t n = 0;
  for (const auto piece : pieces) n += piece.size();
  if (n > kMaxPlainSize) {
    TooLargeToCompress(source);
  }
  z_stream z{};
  const DeflateScope scope(z, deflateInit(&z, level), level, source);
  // The container's own bound; streams that do not fit it are a compression failure.
  const auto capacity =
      static_cast<std::size_t>(std::nearbyint(1.01 * static_cast<double>(n) + 12.0));
  const std::size_t offset = writeSizeHeader ? 4 : 0;
  // Reserved, not filled: the output's pages are touched only as the stream fills them,
  // and the result is not copied again.
  std::string out;
  out.reserve(offset + capacity);
  if (writeSizeHeader) out += LittleEndian32(static_cast<std::uint32_t>(n));
  const auto fail = [&](int rc) {
    throw Error::OnPath(kCompressionError, source,
                        rc == Z_MEM_ERROR ? std::string("out of memory")
                                          : std::string("the compressed data does not fit"));
  };
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  const auto drain = [&] {
    out.append(chunk.get(), kChunk - z.avail_out);
    if (out.size() - offset > capacity) fail(Z_BUF_ERROR);
    z.next_out = reinterpret_cast<Bytef*>(chunk.get());
    z.avail_out = static_cast<uInt>(kChunk);
  };
  z.next_out = reinterpret_cast<Bytef*>(chunk.get());
  z.avail_out = static_cast<uInt>(kChunk);
  // Inverted a slice at a time, so that no inverted copy of the whole is held.
  constexpr std::size_t kSlice = std::size_t{1} << 16;
  std::string slice;
  for (const auto piece : pieces) {
    for (std::size_t at = 0; at < piece.size(); at += kSlice) {
      std::string_view input = piece.substr(at, kSlice);
      if (invertBytes) {
        slice.assign(input);
        InvertBytes(slice);
        input = slice;
      }
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
      z.avail_in = static_cast<uInt>(input.size());
      while (z.avail_in > 0) {
        const int rc = deflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK) fail(rc);
        if (z.avail_out == 0) drain();
      }
    }
  }
  for (;;) {
    const int rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && (rc != Z_BUF_ERROR || z.avail_out == kChunk)) fail(rc);
    drain();
  }
  drain();
  return out;
}

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 15;  // deflate's reach back

std::size_t StreamCapacity(std::size_t n) {
  return static_cast<std::size_t>(std::nearbyint(1.01 * static_cast<double>(n) + 12.0));
}

}  // namespace

ChunkedCompression::ChunkedCompression(std::vector<std::string_view> pieces, int level,
                                       bool writeSizeHeader, bool invertBytes, Path source)
    : pieces_(std::move(pieces)),
      level_(level),
      invertBytes_(invertBytes),
      source_(std::move(source)),
      offset_(writeSizeHeader ? 4 : 0) {
  starts_.reserve(pieces_.size());
  for (const auto piece : pieces_) {
    starts_.push_back(size_);
    size_ += piece.size();
  }
  if (size_ > kMaxPlainSize) TooLargeToCompress(source_);
  capacity_ = StreamCapacity(size_);
  done_.resize(std::max<std::size_t>(1, (size_ + kCompressionChunk - 1) / kCompressionChunk));
  // Reserved, not filled: the output's pages are touched only as chunks join it.
  out_.reserve(offset_ + capacity_);
  if (writeSizeHeader) out_ += LittleEndian32(static_cast<std::uint32_t>(size_));
}

void ChunkedCompression::Fail(int rc) const {
  throw Error::OnPath(kCompressionError, source_,
                      rc == Z_MEM_ERROR ? std::string("out of memory")
                                        : std::string("the compressed data does not fit"));
}

void ChunkedCompression::Gather(std::size_t from, std::size_t size, std::string& out) const {
  const std::size_t at = out.size();
  auto i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), from) -
                                    starts_.begin());
  for (i = i == 0 ? 0 : i - 1; size > 0; ++i) {
    const std::string_view piece = pieces_[i].substr(from - starts_[i]);
    const std::size_t take = std::min(size, piece.size());
    out.append(piece.data(), take);
    from += take;
    size -= take;
  }
  if (invertBytes_) InvertRange(out.data() + at, out.size() - at);
}

std::string ChunkedCompression::CompressChunk(std::size_t k, std::uint32_t& adler) const {
  const std::size_t from = k * kCompressionChunk;
  const std::size_t size = std::min(kCompressionChunk, size_ - from);
  const std::size_t primed = std::min(from, kWindow);
  const bool last = k + 1 == done_.size();
  // The first chunk carries the zlib header (and, alone, the whole stream); the others
  // are bare deflate data.
  z_stream z{};
  const DeflateScope scope(
      z,
      k == 0 ? deflateInit(&z, level_)
             : deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
      level_, source_);
  // Small buffers only: as many chunks are compressed at once as there are threads.
  constexpr std::size_t kRoom = std::size_t{1} << 16;
  std::string slice;
  slice.reserve(std::max(primed, kRoom));
  if (primed > 0) {
    Gather(from - primed, primed, slice);
    if (deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(slice.data()),
                             static_cast<uInt>(primed)) != Z_OK) {
      Fail(Z_STREAM_ERROR);
    }
  }
  std::string out;
  const std::unique_ptr<char[]> room(new char[kRoom]);
  const auto drain = [&] {
    out.append(room.get(), kRoom - z.avail_out);
    if (out.size() > capacity_) Fail(Z_BUF_ERROR);
    z.next_out = reinterpret_cast<Bytef*>(room.get());
    z.avail_out = static_cast<uInt>(kRoom);
  };
  z.next_out = reinterpret_cast<Bytef*>(room.get());
  z.avail_out = static_cast<uInt>(kRoom);
  // Fed as CompressPieces feeds it, so that a single chunk gives its bytes.
  uLong sum = adler32(0L, Z_NULL, 0);
  for (std::size_t at = 0; at < size; at += kRoom) {
    slice.clear();
    Gather(from + at, std::min(kRoom, size - at), slice);
    sum =
        adler32(sum, reinterpret_cast<const Bytef*>(slice.data()), static_cast<uInt>(slice.size()));
    z.next_in = reinterpret_cast<Bytef*>(slice.data());
    z.avail_in = static_cast<uInt>(slice.size());
    while (z.avail_in > 0) {
      const int rc = deflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK) Fail(rc);
      if (z.avail_out == 0) drain();
    }
  }
  if (last) {
    for (;;) {
      const int rc = deflate(&z, Z_FINISH);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && (rc != Z_BUF_ERROR || z.avail_out == kRoom)) Fail(rc);
      drain();
    }
  } else {
    for (;;) {
      const int rc = deflate(&z, Z_SYNC_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR) Fail(rc);
      if (z.avail_out != 0) break;
      drain();
    }
  }
  drain();
  adler = static_cast<std::uint32_t>(sum);
  return out;
}

void ChunkedCompression::Compress(std::size_t k) {
  std::uint32_t adler = 0;
  std::string stream = CompressChunk(k, adler);
  const std::lock_guard<std::mutex> lock(mutex_);
  done_[k] = Done{std::move(stream), adler};
  for (; !tooLong_ && joined_ < done_.size() && done_[joined_]; ++joined_) {
    Done& chunk = *done_[joined_];
    if (out_.size() - offset_ + chunk.stream.size() > capacity_) {
      tooLong_ = true;
      break;
    }
    out_ += chunk.stream;
    const std::size_t size = std::min(kCompressionChunk, size_ - joined_ * kCompressionChunk);
    adler_ = joined_ == 0 ? chunk.adler
                          : static_cast<std::uint32_t>(
                                adler32_combine(adler_, chunk.adler, static_cast<z_off_t>(size)));
    done_[joined_].reset();
  }
  if (tooLong_) Fail(Z_BUF_ERROR);
}

std::string ChunkedCompression::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (tooLong_) Fail(Z_BUF_ERROR);
  if (joined_ != done_.size()) {
    throw Error::OnPath(kCompressionError, source_, "a chunk was not compressed");
  }
  if (done_.size() > 1) {
    // The zlib trailer, which only the whole stream's checksum can make.
    for (int shift = 24; shift >= 0; shift -= 8) {
      out_.push_back(static_cast<char>((adler_ >> shift) & 0xFF));
    }
    if (out_.size() - offset_ > capacity_) Fail(Z_BUF_ERROR);
  }
  return std::move(out_);
}

std::string CompressInChunks(const std::vector<std::string_view>& pieces, int level,
                             bool writeSizeHeader, bool invertBytes, const Path& source) {
  ChunkedCompression compression(pieces, level, writeSizeHeader, invertBytes, source);
  RunEach(compression.Chunks(), [&](std::size_t k) { compression.Compress(k); });
  return compression.Take();
}

std::string CompressBytes(std::string_view plain, int level, bool writeSizeHeader, bool invertBytes,
                          const Path& source) {
  return CompressPieces({plain}, level, writeSizeHeader, invertBytes, source);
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

std::string ReadCompressedFile(const Path& path) {
  // A stream of the largest plain archive, and a size field or trailer.
  const std::uint64_t most = compressBound(static_cast<uLong>(kMaxPlainSize)) + 8;
  if (FileExists(path) && FileLength(path) > most) {
    throw Error::OnPath(kUncompressionError, path,
                        "the file is longer than any archive of at most " +
                            std::to_string(kMaxPlainSize >> 20) + " MiB can be");
  }
  return ReadFile(path);
}

void CompressFile(const Path& inputPath, const Path& outputPath, int level, bool writeSizeHeader,
                  bool invertBytes) {
  if (FileLength(inputPath) > kMaxPlainSize) {
    TooLargeToCompress(inputPath);
  }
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
  const std::string bytes = ReadCompressedFile(inputPath);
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
  const std::string plain = DecodeContainer(ReadCompressedFile(containerPath), containerPath);
  WriteFile(outputPath.empty() ? WithoutLastThree(containerPath) : outputPath, plain);
}

}  // namespace orvane
