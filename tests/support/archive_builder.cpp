/*
 * Builds archive files for tests and takes them apart again. A plain archive is a header followed
 * by entries, each made of a three-byte separator, a name, a NUL, a four-byte length and the data.
 * BuildContainer inverts the plain bytes, compresses them with zlib and puts the plain size in
 * front; DecodeContainerForTest undoes this, and SplitPlainArchiveForTest then cuts the result at
 * the separators. The sample functions supply contents that are the same on each run.
 */
#include "support/archive_builder.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace orvane::test {

// Keeps the low 32 bits, so a negative value comes out in two's complement: 1000 gives E8 03 00 00
// and -3 gives FD FF FF FF.
std::string LittleEndian32(std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// The length is written as given, without a check against data, so a caller can build entries
// whose two sizes disagree.
std::string BuildPlainArchiveRaw(std::string_view header, const std::vector<RawEntry>& entries) {
  std::string out(header);
  for (const auto& e : entries) {
    // The explicit 3 is needed: the literal begins with NUL, so its length would otherwise be
    // taken as 0.
    out += std::string_view("\0..", 3);
    out += e.name;
    out.push_back('\0');
    out += LittleEndian32(e.length);
    out += e.data;
  }
  return out;
}

std::string BuildPlainArchive(std::string_view header, const std::vector<Member>& members,
                              std::string_view prefix) {
  std::vector<RawEntry> entries;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto size = static_cast<std::int64_t>(members[i].second.size());
    // Entries before the last state three bytes less than their data size: members of 10 and 20
    // bytes get 7 and 20.
    entries.push_back({std::string(prefix) + members[i].first,
                       i + 1 < members.size() ? size - 3 : size, members[i].second});
  }
  return BuildPlainArchiveRaw(header, entries);
}

// Applying it twice gives the input back, so encoding and decoding share it.
std::string InvertBytes(std::string_view bytes) {
  std::string out(bytes);
  for (auto& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

std::string BuildContainer(std::string_view plain, int level) {
  const std::string inverted = InvertBytes(plain);
  uLongf capacity = compressBound(static_cast<uLong>(inverted.size()));
  std::string stream(capacity, '\0');
  // capacity goes in as the room available and comes back as the bytes written, to which stream is
  // then cut.
  if (compress2(reinterpret_cast<Bytef*>(stream.data()), &capacity,
                reinterpret_cast<const Bytef*>(inverted.data()),
                static_cast<uLong>(inverted.size()), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  stream.resize(capacity);
  return LittleEndian32(static_cast<std::int64_t>(plain.size())) + stream;
}

std::string DecodeContainerForTest(std::string_view container) {
  if (container.size() < 4) throw std::runtime_error("container shorter than 4 bytes");
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(container[i]);
  if (size == 0 || size > 0x7FFFFFFFu) throw std::runtime_error("bad size field");
  std::string out(size, '\0');
  // A stream that holds more than the size field states makes uncompress fail; one that holds less
  // is accepted, and out is cut to what came.
  uLongf got = size;
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                 reinterpret_cast<const Bytef*>(container.data() + 4),
                 static_cast<uLong>(container.size() - 4)) != Z_OK) {
    throw std::runtime_error("uncompress failed");
  }
  out.resize(got);
  return InvertBytes(out);
}

// Cuts at the separator alone and skips the length fields unread, so member data must not contain
// the separator.
SplitArchive SplitPlainArchiveForTest(std::string_view plain) {
  static constexpr std::string_view kSep("\0..", 3);
  SplitArchive result;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = plain.find(kSep, start);
    if (at == std::string_view::npos) {
      pieces.push_back(plain.substr(start));
      break;
    }
    pieces.push_back(plain.substr(start, at - start));
    start = at + kSep.size();
  }
  result.header = std::string(pieces[0]);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    const std::size_t nul = piece.find('\0');
    // Five is the NUL plus the four length bytes; a member with no data just passes.
    if (nul == std::string_view::npos || piece.size() < nul + 5) {
      throw std::runtime_error("entry shorter than its name plus five bytes");
    }
    result.entries.emplace_back(std::string(piece.substr(0, nul)),
                                std::string(piece.substr(nul + 5)));
  }
  return result;
}

void WriteContainerArchive(const std::filesystem::path& path, std::string_view header,
                           const std::vector<Member>& members, std::string_view prefix) {
  WriteBytes(path, BuildContainer(BuildPlainArchive(header, members, prefix)));
}

// The explicit 4 keeps the NUL bytes, at the first of which the string would otherwise end.
std::string SampleHeader() { return std::string("\x05\x00\x00\x00", 4); }

std::vector<Member> SampleMembers() {
  return {
      {"DefaultEngine.ini",
       "[Core.System]\r\nPaths=..\\MKGame\\Content\r\nSavePath=..\\MKGame\\Save\r\n\r\n"
       "[Engine.Engine]\r\nbSmoothFrameRate=TRUE\r\nMaxSmoothedFrameRate=60"},
      {"mk9game.ini",
       "[DefaultPlayer]\r\nName=Player\r\n\r\n"
       "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nChar_Beta=2\r\n\r\n"
       "[Player.Costumes]\r\nAlpha_Alt=1"},
      {"MKInput.ini",
       "[Engine.PlayerInput]\r\nBindings=(Name=\"Jump\",Command=\"Up\")\r\n"
       "Bindings=(Name=\"Duck\",Command=\"Down\")"},
  };
}

std::string SyntheticIniText(std::size_t bytes, std::uint32_t seed) {
  static const char* const kWords[] = {"Char",  "Alpha", "Beta",   "Costume", "Arena",  "Stage",
                                       "Sound", "Music", "Volume", "Player",  "Engine", "Input",
                                       "Combo", "Throw", "Block",  "Fatal",   "Render", "Shadow"};
  constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
  // The standard fixes the numbers mt19937 yields for a seed, and % adds no library-dependent
  // distribution, so the same arguments give the same text.
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(bytes + 128);
  std::size_t section = 0;
  while (out.size() < bytes) {
    if (rng() % 12 == 0) {
      out += "\r\n[";
      out += kWords[rng() % kWordCount];
      out += '.';
      out += kWords[rng() % kWordCount];
      out += std::to_string(section++);
      out += "]\r\n";
    }
    out += kWords[rng() % kWordCount];
    out += '_';
    out += kWords[rng() % kWordCount];
    out += '=';
    if (rng() % 3 == 0) {
      out += std::to_string(rng() % 100000);
    } else {
      out += kWords[rng() % kWordCount];
      out += std::to_string(rng() % 64);
    }
    out += "\r\n";
  }
  // The last round may overshoot, so the text is cut to exactly the size asked for and can end in
  // the middle of a line.
  out.resize(bytes);
  return out;
}

}  // namespace orvane::test
