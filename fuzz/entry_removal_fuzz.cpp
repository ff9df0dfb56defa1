// libFuzzer target for the removal's entry removal. The input is a line "section|
// key|value" (a first character "d" drops line-break entries, anything else keeps
// them), a line of content ID names split at "|", then the member text.
//
// The entry that equals key=value (letter case ignored) must leave the section and
// nothing else of it, the placeholder "1=1" standing in for an emptied section; with
// no such entry the text stays byte for byte. The content IDs go the same way, the
// first entry of each name, one name after the other. The file form must write the
// bytes of the in-memory form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"
#include "package/content_id.h"
#include "platform/fs.h"
#include "profile/profile.h"
#include "removal/section_entry_removal.h"

namespace {

using orvane::fuzz::Check;

// Takes the first entry that matches out of entries, as the removal must.
template <typename Matches>
bool TakeFirst(std::vector<std::string>& entries, Matches matches) {
  const auto it = std::find_if(entries.begin(), entries.end(), matches);
  if (it == entries.end()) return false;
  entries.erase(it);
  if (entries.empty()) entries.emplace_back("1=1");
  return true;
}

std::vector<std::string> Entries(const orvane::IniDocument& document, std::string_view section) {
  return orvane::SplitSectionText(document.ReadSection(section));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder scratch("entry-removal");
  std::string_view input = orvane::fuzz::Bytes(data, size);
  std::string_view line = orvane::fuzz::TakeUntil(input, '\n');
  const auto mode = !line.empty() && line.front() == 'd' ? orvane::LineBreakEntries::Drop
                                                         : orvane::LineBreakEntries::Keep;
  if (!line.empty()) line.remove_prefix(1);
  const std::string section(orvane::fuzz::TakeUntil(line, '|'));
  const std::string key(orvane::fuzz::TakeUntil(line, '|'));
  const std::string value(line);
  const std::vector<std::string> names =
      orvane::SplitKeepingEmpty(orvane::fuzz::TakeUntil(input, '\n'), '|');
  const std::string text(input);

  orvane::IniDocument member(text);
  Check(member.Text() == text);
  std::vector<std::string> expected = Entries(member, section);
  const std::string target = orvane::LowerAscii(key) + "=" + orvane::LowerAscii(value);
  const bool found = TakeFirst(
      expected, [&](const std::string& entry) { return orvane::LowerAscii(entry) == target; });
  orvane::RemoveSectionEntry(member, section, key, value, mode);
  if (found) {
    Check(Entries(member, section) == expected);
  } else {
    Check(member.Text() == text);
  }

  const orvane::Path file = scratch.path() / "member.ini";
  orvane::WriteFile(file, text);
  orvane::RemoveSectionEntry(file, section, key, value, mode);
  Check(orvane::ReadFile(file) == member.Text());

  const std::string before = member.Text();
  expected = Entries(member, orvane::kContentIdSection);
  bool any = false;
  for (const auto& name : names) {
    const std::string wanted = orvane::LowerAscii(name);
    any |= TakeFirst(expected, [&](const std::string& entry) {
      return orvane::LowerAscii(entry.substr(0, entry.find('='))) == wanted;
    });
  }
  orvane::RemoveContentIds(member, names);
  if (any) {
    Check(Entries(member, orvane::kContentIdSection) == expected);
  } else {
    Check(member.Text() == before);
  }
  return 0;
}
