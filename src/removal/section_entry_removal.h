#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "profile/profile.h"

namespace orvane {

// Whether a removal also drops the entries of a section that are only a line break.
enum class LineBreakEntries { Keep, Drop };

// The section text left after an entry was blanked: the non-empty entries joined
// with NUL, or "1=1" when none is left, so the section header stays in the file.
// LineBreakEntries::Drop also drops entries that are a lone CR or a CR LF, and then
// every CR LF pair in the joined text.
std::string RemainingSectionText(const std::vector<std::string>& entries,
                                 LineBreakEntries lineBreakEntries);

// Takes out of section of the member the first entry that equals key=value
// (letter case ignored). The member is left alone when no entry matches.
void RemoveSectionEntry(IniDocument& member, std::string_view section, std::string_view key,
                        std::string_view value, LineBreakEntries lineBreakEntries);
// The same on a member file; a missing file stays missing.
void RemoveSectionEntry(const Path& memberPath, std::string_view section, std::string_view key,
                        std::string_view value, LineBreakEntries lineBreakEntries);

// Takes the first entry of each name (letter case ignored) out of
// [Player.DownloadContentID] of the content ID member, one name after the other.
void RemoveContentIds(IniDocument& mk9game, const std::vector<std::string>& names);

}  // namespace orvane
