// libFuzzer target for the edits of archive members. The input is edit lines, one a
// line up to the first empty line, then the text of the members "mk9game.ini" and
// "coalesced.int". An edit line is a kind character ("c" the created sections,
// "a" an anchored line, anything else a set or append line) and the fields split
// at "|".
//
// The edits run on an archive held in memory and on the same members unpacked into
// a folder: the outcomes and the bytes must be the same either way, and the archive
// in memory packs into one that reads back as the edited members. Beside them, an
// IniDocument takes the same writes as the whole-text functions and must answer
// and give the bytes that they give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_image.h"
#include "archive/codec.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "install/member_edits.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "profile/profile.h"

namespace {

using orvane::fuzz::Check;

constexpr std::string_view kMembers[] = {"coalesced.int", "mk9game.ini"};

struct EditLine {
  char kind;
  std::vector<std::string> fields;
};

// The line applied to members in memory (a MemberFinder) or in a work folder (a Path).
template <typename Members>
orvane::ActionOutcome Apply(const EditLine& line, const Members& members) {
  switch (line.kind) {
    case 'c':
      return orvane::CreateSections(members, line.fields);
    case 'a':
      return orvane::ApplyAnchoredLine(members, line.fields);
    default:
      return orvane::ApplyEditLine(members, line.fields);
  }
}

// The same writes on an IniDocument and through the whole-text functions.
void CheckDocument(std::string_view text, const std::vector<EditLine>& lines) {
  orvane::IniDocument document(text);
  std::string whole(text);
  Check(document.Text() == whole);
  for (const auto& line : lines) {
    const auto& f = line.fields;
    if (f.size() < 2) continue;
    if (line.kind == 'c' || line.kind == 'a') {
      std::string sectionText;
      for (std::size_t i = 1; i < f.size(); ++i) {
        if (i > 1) sectionText.push_back('\0');
        sectionText += f[i];
      }
      document.WriteSection(f[0], sectionText);
      whole = orvane::WithIniSection(whole, f[0], sectionText);
    } else {
      const std::string value = f.size() > 2 ? f[2] : std::string();
      document.WriteString(f[0], f[1], value);
      whole = orvane::WithIniString(whole, f[0], f[1], value);
    }
    Check(document.Text() == whole);
    for (const auto& section : f) {
      Check(document.ReadSection(section) == orvane::ReadIniSectionIn(whole, section));
    }
    Check(document.ReadString(f[0], f[1], true) ==
          orvane::ReadIniStringIn(whole, f[0], f[1], true));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder scratch("member-edits");
  std::string_view input = orvane::fuzz::Bytes(data, size);
  std::vector<EditLine> lines;
  for (std::string_view line = orvane::fuzz::TakeUntil(input, '\n'); !line.empty();
       line = orvane::fuzz::TakeUntil(input, '\n')) {
    // A package file's lines hold no CR or NUL.
    std::string fields(line.substr(1));
    std::erase_if(fields, [](char c) { return c == '\r' || c == '\0'; });
    lines.push_back({line.front(), orvane::SplitKeepingEmpty(fields, '|')});
    if (lines.size() == 16) break;
  }
  const std::string_view text = input;

  CheckDocument(text, lines);

  std::vector<orvane::PackMember> members;
  for (const auto name : kMembers) members.push_back({std::string(name), std::string(text)});
  const std::string plain = orvane::JoinPlainArchive("fuzz", members, "\\Config\\", "");
  orvane::PlainArchive split;
  try {
    split = orvane::SplitPlainArchive(plain, "fuzz.dec");
  } catch (const orvane::Error&) {
    return 0;
  }
  // Text that reads as more entries is the packer's business, not the edits'.
  if (split.entries.size() != std::size(kMembers)) return 0;
  orvane::ArchiveImage image = orvane::ArchiveImage::Decode(
      orvane::CompressBytes(plain, 1, true, true, "fuzz.arc"), "fuzz.arc");

  const orvane::Path folder = scratch.Fresh();
  for (const auto& entry : split.entries) {
    orvane::WriteFile(folder / orvane::PathFromBytes(entry.BaseName()), entry.data);
  }

  const orvane::MemberFinder inMemory = orvane::MembersOf(image);
  for (const auto& line : lines) {
    // The folder form also reaches files in sub-folders ("sub\\x.ini"), which an
    // archive in memory does not have; such names are compared no further.
    if (line.kind != 'c' && !line.fields.empty() &&
        line.fields[0].find_first_of("\\/") != std::string::npos) {
      continue;
    }
    Check(Apply(line, inMemory) == Apply(line, folder));
  }
  std::vector<std::string> edited;
  for (const auto name : kMembers) {
    orvane::IniDocument* member = image.Member(name);
    Check(member != nullptr);
    edited.push_back(member->Text());
    Check(edited.back() == orvane::ReadFile(folder / orvane::PathFromBytes(name)));
  }

  // The edited archive is packed so that it reads back as the edited members, or
  // refused.
  std::string encoded;
  try {
    encoded = image.Encode();
  } catch (const orvane::Error&) {
    return 0;
  }
  const orvane::PlainArchive again =
      orvane::SplitPlainArchive(orvane::DecodeContainer(encoded, "fuzz.arc"), "fuzz.arc");
  Check(again.header == "fuzz" && again.entries.size() == std::size(kMembers));
  for (std::size_t i = 0; i < again.entries.size(); ++i) {
    std::string& data = edited[i];
    if (data.size() >= 2 && data.compare(data.size() - 2, 2, "\r\n") == 0) {
      data.replace(data.size() - 2, 2, std::string(2, '\0'));
    }
    Check(again.entries[i].name == "\\Config\\" + std::string(kMembers[i]));
    Check(again.entries[i].data == data);
  }
  return 0;
}
