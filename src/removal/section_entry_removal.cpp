#include "removal/section_entry_removal.h"

#include <functional>

#include "package/content_id.h"
#include "profile/profile.h"

namespace orvane {
namespace {

// Blanks the first entry that matches and writes the section back; true when one matched.
bool BlankFirstMatch(IniDocument& member, std::string_view section,
                     const std::function<bool(const std::string&)>& matches,
                     LineBreakEntries lineBreakEntries) {
  std::vector<std::string> entries = SplitSectionText(member.ReadSection(section));
  for (auto& entry : entries) {
    if (matches(entry)) {
      entry.clear();
      member.WriteSection(section, RemainingSectionText(entries, lineBreakEntries));
      return true;
    }
  }
  return false;
}

}  // namespace

std::string RemainingSectionText(const std::vector<std::string>& entries,
                                 LineBreakEntries lineBreakEntries) {
  const bool dropLineBreakEntries = lineBreakEntries == LineBreakEntries::Drop;
  std::string text;
  bool any = false;
  for (const auto& entry : entries) {
    if (entry.empty()) continue;
    if (dropLineBreakEntries && (entry == "\r" || entry == "\r\n")) continue;
    if (any) text.push_back('\0');
    text += entry;
    any = true;
  }
  if (!any) return "1=1";
  if (dropLineBreakEntries) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        continue;
      }
      joined.push_back(text[i]);
    }
    text = std::move(joined);
  }
  return text;
}

void RemoveSectionEntry(IniDocument& member, std::string_view section, std::string_view key,
                        std::string_view value, LineBreakEntries) {
  // An entry as a read gives it holds no CR or LF, so both kinds of removal leave the
  // same text; the document takes one line out at the cost of that line.
  const std::string target = std::string(key) + "=" + std::string(value);
  static_cast<void>(member.WriteSectionWithout(section, target, "1=1"));
}

void RemoveContentIds(IniDocument& mk9game, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const std::string wanted = LowerAscii(name);
    BlankFirstMatch(
        mk9game, kContentIdSection,
        [&](const std::string& entry) {
          return LowerAscii(entry.substr(0, entry.find('='))) == wanted;
        },
        LineBreakEntries::Keep);
  }
}

void RemoveSectionEntry(const Path& memberPath, std::string_view section, std::string_view key,
                        std::string_view value, LineBreakEntries lineBreakEntries) {
  if (!FileExists(memberPath)) return;
  IniDocument member(ReadFile(memberPath));
  RemoveSectionEntry(member, section, key, value, lineBreakEntries);
  WriteFile(memberPath, member.Text());
}

}  // namespace orvane
