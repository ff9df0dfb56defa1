#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// The game's compressed container: a 4-byte little-endian plain size, then a zlib
// stream of the plain bytes with every byte inverted. Every failure throws Error;
// zlib failures carry "Compression error" or "Uncompression error", damaged input
// names the file. Plain data is at most kMaxPlainSize bytes both ways.
namespace orvane {

// The largest plain archive the tool reads or writes. Decoding stops as soon as the
// data passes it, so a small container that would inflate to far more costs no more
// memory than a file 16 times its size (and, where it states more, none).
inline constexpr std::uint64_t kMaxPlainSize = std::uint64_t{512} << 20;

// Compresses inputPath (at least one byte) with compress2 at level. An empty
// outputPath replaces the input file by the result.
void CompressFile(const Path& inputPath, const Path& outputPath, int level, bool writeSizeHeader,
                  bool invertBytes);

// Inflates the zlib stream that begins at the 1-based startPosition of inputPath.
// expectedSize 0 reads the size from the file's last four bytes (trailer form).
// An empty outputPath writes to inputPath less its last three characters.
void UncompressFile(const Path& inputPath, std::int32_t expectedSize, int startPosition,
                    bool invertBytes, const Path& outputPath);

// Decodes the container at containerPath into the plain archive at outputPath.
void DecompressArchive(const Path& containerPath, const Path& outputPath);

// The same in memory; source only names the file in messages.
std::string CompressBytes(std::string_view plain, int level, bool writeSizeHeader, bool invertBytes,
                          const Path& source);
// The same for the plain bytes given as consecutive pieces, which are never joined:
// the bytes are those of CompressBytes over their concatenation.
std::string CompressPieces(const std::vector<std::string_view>& pieces, int level,
                           bool writeSizeHeader, bool invertBytes, const Path& source);

// How many plain bytes a chunk of ChunkedCompression holds (the last may hold fewer).
inline constexpr std::size_t kCompressionChunk = std::size_t{1} << 18;

// The container of CompressPieces, deflated in chunks of kCompressionChunk plain bytes
// that may be compressed in any order and on any threads: each chunk after the first is
// primed with the 32 KiB before it, and each but the last ends on a byte boundary (a sync
// flush), so that they join into one zlib stream that any inflater reads, whose bytes
// depend on the plain bytes alone. Plain bytes of at most one chunk give the bytes of
// CompressPieces. The pieces must outlive the compression.
class ChunkedCompression {
 public:
  ChunkedCompression(std::vector<std::string_view> pieces, int level, bool writeSizeHeader,
                     bool invertBytes, Path source);
  ChunkedCompression(const ChunkedCompression&) = delete;
  ChunkedCompression& operator=(const ChunkedCompression&) = delete;

  std::size_t Chunks() const { return done_.size(); }
  // Compresses chunk k, once for each k, from any thread. Chunks are joined as soon as
  // those before them are, so that few wait at a time.
  void Compress(std::size_t k);
  // The container, once every chunk is compressed. Throws what CompressPieces would.
  std::string Take();

 private:
  struct Done {
    std::string stream;
    std::uint32_t adler = 0;
  };
  std::string CompressChunk(std::size_t k, std::uint32_t& adler) const;
  // The plain bytes [from, from + size), inverted when asked, appended to out.
  void Gather(std::size_t from, std::size_t size, std::string& out) const;
  [[noreturn]] void Fail(int rc) const;

  std::vector<std::string_view> pieces_;
  std::vector<std::size_t> starts_;  // of each piece in the plain bytes
  std::size_t size_ = 0;
  int level_;
  bool invertBytes_;
  Path source_;
  std::size_t offset_;    // of the stream in out_
  std::size_t capacity_;  // the most the stream may take
  std::mutex mutex_;
  std::vector<std::optional<Done>> done_;
  std::size_t joined_ = 0;
  bool tooLong_ = false;
  std::uint32_t adler_ = 1;
  std::string out_;
};

// The container of a ChunkedCompression, its chunks compressed side by side (RunEach).
std::string CompressInChunks(const std::vector<std::string_view>& pieces, int level,
                             bool writeSizeHeader, bool invertBytes, const Path& source);

std::string DecodeContainer(std::string_view container, const Path& source);

// Reads a container or stream file whole; throws Error, reading nothing, when it is
// longer than any stream of a plain archive within kMaxPlainSize can be.
std::string ReadCompressedFile(const Path& path);

// Every byte XOR 0xFF, in place.
void InvertBytes(std::string& bytes);

}  // namespace orvane
