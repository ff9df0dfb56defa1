#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Builders of the game's archive formats for tests and fixtures, written byte by
// byte (and with zlib directly), independent of the code under test.
namespace orvane::test {

inline constexpr std::string_view kDefaultPrefix = "\\BuildCachePC\\Config\\";

// (base name, data) of one member, in archive order.
using Member = std::pair<std::string, std::string>;

// The 32-bit little-endian two's-complement bytes of value.
std::string LittleEndian32(std::int64_t value);

// A plain archive: header, then per member 00 2E 2E, prefix + name, 00, the length
// (data size minus 3, the full size for the last member) and the data verbatim.
std::string BuildPlainArchive(std::string_view header, const std::vector<Member>& members,
                              std::string_view prefix = kDefaultPrefix);

// One entry with a length field of the caller's choice and a full name.
struct RawEntry {
  std::string name;     // full name, prefix included
  std::int64_t length;  // written as 32-bit little-endian two's complement
  std::string data;
};
std::string BuildPlainArchiveRaw(std::string_view header, const std::vector<RawEntry>& entries);

// Every byte XOR 0xFF.
std::string InvertBytes(std::string_view bytes);

// A container: the plain size (32-bit little-endian), then the zlib stream
// (compress2 at level) of the inverted plain bytes.
std::string BuildContainer(std::string_view plain, int level = 9);

// Reads a container back with zlib (size field, uncompress, invert). Throws
// std::runtime_error when it does not decode.
std::string DecodeContainerForTest(std::string_view container);

// A plain archive split at 00 2E 2E: the leading block and (full name, data) per entry.
struct SplitArchive {
  std::string header;
  std::vector<Member> entries;
};
// Throws std::runtime_error on an entry shorter than its name plus five bytes.
SplitArchive SplitPlainArchiveForTest(std::string_view plain);

// Writes BuildContainer(BuildPlainArchive(...)) to path (folders created).
void WriteContainerArchive(const std::filesystem::path& path, std::string_view header,
                           const std::vector<Member>& members,
                           std::string_view prefix = kDefaultPrefix);

// Members of a small but realistic main archive: ini text with CR LF line ends, in
// ascending name order, "mk9game.ini" holding [Player.DownloadContentID].
std::vector<Member> SampleMembers();
// The leading block used with SampleMembers.
std::string SampleHeader();

// About `bytes` of varied, compressible ini text (CR LF lines, sections, keys).
std::string SyntheticIniText(std::size_t bytes, std::uint32_t seed = 1);

}  // namespace orvane::test
