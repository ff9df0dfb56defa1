#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_image.h"
#include "action/outcome.h"
#include "platform/fs.h"
#include "profile/profile.h"

// Edits of archive members: of an archive held in memory, or of the members unpacked
// into a work folder (each edit then reads its member afresh and writes it back).
// Either way an edit sees the edits before it, and the bytes are the same.
namespace orvane {

// The member an edit names, or nullptr when the archive has none of that name.
using MemberFinder = std::function<IniDocument*(std::string_view name)>;

// A set (last field "1") or an append (any other last field) of one EditLine,
// split into fields. Halted when the member is missing, its name would leave the
// work folder, or the line has fewer than four fields.
[[nodiscard]] ActionOutcome ApplyEditLine(const MemberFinder& members,
                                          const std::vector<std::string>& fields);

// An anchored line (last field "2"): a set when the section has lines, otherwise
// the section is created right after the anchor section (field 4).
[[nodiscard]] ActionOutcome ApplyAnchoredLine(const MemberFinder& members,
                                              const std::vector<std::string>& fields);
// The same over views of the fields.
[[nodiscard]] ActionOutcome ApplyEditLine(const MemberFinder& members,
                                          const std::vector<std::string_view>& fields);
[[nodiscard]] ActionOutcome ApplyAnchoredLine(const MemberFinder& members,
                                              const std::vector<std::string_view>& fields);

// "CreateSection" split into fields: field 0 is the anchor, the others are
// created empty right after the anchor's lines in the content ID member.
[[nodiscard]] ActionOutcome CreateSections(const MemberFinder& members,
                                           const std::vector<std::string>& names);

// The members of an archive in memory.
MemberFinder MembersOf(ArchiveImage& archive);

// The same edits on the member files of a work folder.
[[nodiscard]] ActionOutcome ApplyEditLine(const Path& workFolder,
                                          const std::vector<std::string>& fields);
[[nodiscard]] ActionOutcome ApplyAnchoredLine(const Path& workFolder,
                                              const std::vector<std::string>& fields);
[[nodiscard]] ActionOutcome CreateSections(const Path& workFolder,
                                           const std::vector<std::string>& names);

}  // namespace orvane
