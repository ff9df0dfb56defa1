#pragma once

#include <cstdint>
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
std::string DecodeContainer(std::string_view container, const Path& source);

// Reads a container or stream file whole; throws Error, reading nothing, when it is
// longer than any stream of a plain archive within kMaxPlainSize can be.
std::string ReadCompressedFile(const Path& path);

// Every byte XOR 0xFF, in place.
void InvertBytes(std::string& bytes);

}  // namespace orvane
