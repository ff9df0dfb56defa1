// libFuzzer target for the unpack and pack cycle. The input is a plain archive; it is
// compressed into the main archive of a fresh game folder and goes through both
// cycles: unpacked into the work folder and rebuilt from it, and decoded into memory
// and encoded again. Either cycle must refuse the archive, leaving the game's file as
// it was, or give back the leading block and every member: the names with the
// directory part of the last entry (the default one when it has none), one member per
// name with letter case ignored (the name first seen, the data last seen) in the
// listing's order, and the bytes, a final CR LF being written as 00 00. When both
// cycles give an archive, it is the same one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_cycle.h"
#include "archive/archive_image.h"
#include "archive/codec.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/game_folder.h"

namespace {

using orvane::fuzz::Check;

// What a cycle must give back of a plain archive.
struct Expected {
  std::string header;
  std::string prefix;
  std::vector<orvane::PackMember> members;  // base name, data as packed
};

Expected ExpectedOf(const orvane::PlainArchive& archive) {
  Expected expected{archive.header, std::string(orvane::kDefaultEntryPathPrefix), {}};
  for (const auto& entry : archive.entries) {
    const std::string base(entry.BaseName());
    const auto same = std::find_if(
        expected.members.begin(), expected.members.end(),
        [&](const orvane::PackMember& m) { return orvane::EqualsIgnoringCase(m.name, base); });
    if (same != expected.members.end()) {
      same->data = entry.data;
    } else {
      expected.members.push_back({base, entry.data});
    }
  }
  if (!archive.entries.empty() && !archive.entries.back().DirectoryPart().empty()) {
    expected.prefix = archive.entries.back().DirectoryPart();
  }
  std::stable_sort(expected.members.begin(), expected.members.end(),
                   [](const orvane::PackMember& a, const orvane::PackMember& b) {
                     return orvane::NameLess(a.name, b.name);
                   });
  for (auto& member : expected.members) {
    std::string& data = member.data;
    if (data.size() >= 2 && data.compare(data.size() - 2, 2, "\r\n") == 0) {
      data.replace(data.size() - 2, 2, std::string(2, '\0'));
    }
  }
  return expected;
}

void CheckGivesBack(std::string_view plain, const Expected& expected) {
  const orvane::PlainArchive again = orvane::SplitPlainArchive(plain, "again.dec");
  Check(again.header == expected.header);
  Check(again.entries.size() == expected.members.size());
  for (std::size_t i = 0; i < again.entries.size(); ++i) {
    Check(again.entries[i].name == expected.prefix + expected.members[i].name);
    Check(again.entries[i].data == expected.members[i].data);
  }
}

// A member named "header" (the file of the leading block), or one whose name the
// file system cannot hold.
bool HasMemberTheFolderCannotHold(const Expected& expected) {
  return std::any_of(expected.members.begin(), expected.members.end(),
                     [](const orvane::PackMember& m) {
                       return orvane::EqualsIgnoringCase(m.name, "header") ||
                              !orvane::IsSafeName(m.name) || m.name.size() > 255;
                     });
}

// The plain archive after the cycle through the work folder; nullopt when refused.
std::optional<std::string> FolderCycle(const orvane::Path& root, const std::string& container) {
  orvane::MakeFolder(root / "config");
  orvane::MakeFolder(root / "dlc");
  const orvane::GameFolder game(root);
  const orvane::Path archive = game.MainArchive();
  orvane::WriteFile(archive, container);
  orvane::ArchiveCycle cycle(game);
  try {
    cycle.PrepareArchive(archive);
    cycle.RebuildArchive(archive);
  } catch (const orvane::Error&) {
    Check(orvane::ReadFile(archive) == container);
    return std::nullopt;
  }
  return orvane::DecodeContainer(orvane::ReadFile(archive), archive);
}

// The plain archive after the cycle in memory; nullopt when refused.
std::optional<std::string> MemoryCycle(const std::string& container) {
  try {
    const orvane::ArchiveImage image = orvane::ArchiveImage::Decode(container, "fuzz.arc");
    return orvane::DecodeContainer(image.Encode(), "fuzz.arc");
  } catch (const orvane::Error&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder scratch("archive-cycle");
  const std::string_view plain = orvane::fuzz::Bytes(data, size);
  if (plain.empty()) return 0;
  const std::string container = orvane::CompressBytes(plain, 1, true, true, "fuzz.dec");

  std::optional<Expected> expected;
  try {
    expected = ExpectedOf(orvane::SplitPlainArchive(plain, "fuzz.dec"));
  } catch (const orvane::Error&) {
  }

  const auto viaFolder = FolderCycle(scratch.Fresh(), container);
  const auto inMemory = MemoryCycle(container);
  if (!expected) {
    Check(!viaFolder && !inMemory);
    return 0;
  }
  if (viaFolder) CheckGivesBack(*viaFolder, *expected);
  if (inMemory) CheckGivesBack(*inMemory, *expected);
  if (viaFolder && inMemory) Check(*viaFolder == *inMemory);
  // The archive in memory keeps whatever the work folder keeps; the folder refuses
  // only the members it cannot hold.
  if (viaFolder) Check(inMemory.has_value());
  if (inMemory && !viaFolder) Check(HasMemberTheFolderCannotHold(*expected));
  return 0;
}
