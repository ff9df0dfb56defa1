// libFuzzer target for the plain archive splitter and joiner. Whatever splits must
// account for every input byte; joining the entries again (names as stored, no
// prefix) must write the packer's lengths, and re-splitting must give the same names
// and data, unless a new length field itself reads as a separator, which the format
// cannot tell apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "platform/error.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::size_t CountSeparators(std::string_view bytes) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(orvane::kArchiveSeparator); at != std::string_view::npos;
       at = bytes.find(orvane::kArchiveSeparator, at + orvane::kArchiveSeparator.size())) {
    ++n;
  }
  return n;
}

std::uint32_t ReadLittleEndian32(std::string_view bytes) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const orvane::Path source = "fuzz.dec";
  orvane::PlainArchive archive;
  try {
    archive = orvane::SplitPlainArchive(input, source);
  } catch (const orvane::Error&) {
    return 0;
  }

  const std::size_t sep = orvane::kArchiveSeparator.size();
  std::size_t total = archive.header.size();
  Check(CountSeparators(archive.header) == 0);
  for (const auto& e : archive.entries) {
    Check(e.name.find('\0') == std::string::npos);
    Check(e.data.find(orvane::kArchiveSeparator) == std::string::npos);
    total += sep + e.name.size() + 5 + e.data.size();
  }
  Check(total == size);

  std::vector<orvane::PackMember> members;
  for (const auto& e : archive.entries) members.push_back({e.name, e.data});
  const std::string joined = orvane::JoinPlainArchive(archive.header, members, "", "");

  std::size_t at = archive.header.size();
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    const auto& e = archive.entries[i];
    at += sep + e.name.size() + 1;
    const auto dataSize = static_cast<std::int64_t>(e.data.size());
    const std::int64_t length = i + 1 < archive.entries.size() ? dataSize - 3 : dataSize;
    Check(ReadLittleEndian32(std::string_view(joined).substr(at, 4)) ==
          static_cast<std::uint32_t>(length));
    at += 4 + e.data.size();
  }
  Check(at == joined.size());

  if (CountSeparators(joined) != archive.entries.size()) return 0;
  const orvane::PlainArchive again = orvane::SplitPlainArchive(joined, source);
  Check(again.header == archive.header && again.entries.size() == archive.entries.size());
  for (std::size_t i = 0; i < again.entries.size(); ++i) {
    std::string expected = archive.entries[i].data;
    if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\r\n") == 0) {
      expected.replace(expected.size() - 2, 2, std::string(2, '\0'));
    }
    Check(again.entries[i].name == archive.entries[i].name && again.entries[i].data == expected);
  }
  return 0;
}
