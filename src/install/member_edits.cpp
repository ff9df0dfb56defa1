/*
 * Applies edits to INI members of an archive, either on documents held in memory or on files in a
 * work folder. The edits reach their member only through a MemberFinder, so the same code serves
 * both. For a work folder, OnWorkFolder supplies a finder that loads the file, then saves it once
 * the edit returns. New sections are made by writing header lines into the text of an anchor
 * section, which is what places them right after it.
 */
#include "install/member_edits.h"

#include <optional>

#include "base/text.h"
#include "package/archive_members.h"
#include "package/content_id.h"
#include "platform/game_folder.h"

namespace orvane {
namespace {

constexpr std::string_view kPlaceholder = "1=1";

// Runs edit with the member files of workFolder: the member it looks up is read,
// and written back afterwards.
template <typename Edit>
ActionOutcome OnWorkFolder(const Path& workFolder, Edit edit) {
  // The finder fills path and document by reference, and the pointer it returns points into
  // document. An edit must therefore look up a single member: a second lookup would replace the
  // document and drop the changes made to the first.
  std::optional<Path> path;
  std::optional<IniDocument> document;
  const MemberFinder find = [&](std::string_view name) -> IniDocument* {
    path = ExistingMember(workFolder, name);
    if (!path) return nullptr;
    document.emplace(ReadFile(*path));
    return &*document;
  };
  const ActionOutcome outcome = edit(find);
  // Once a member was loaded it is written back whatever the outcome; if none was found, no file
  // is touched.
  if (document) WriteFile(*path, document->Text());
  return outcome;
}

}  // namespace

ActionOutcome ApplyEditLine(const MemberFinder& members,
                            const std::vector<std::string_view>& fields) {
  if (fields.size() < 4) return ActionOutcome::Halted;
  IniDocument* member = members(fields[0]);
  if (!member) return ActionOutcome::Halted;
  if (fields.back() == "1") {
    member->WriteString(fields[1], fields[2], fields[3]);
  } else {
    std::string line;
    line.reserve(fields[2].size() + 1 + fields[3].size());
    line.append(fields[2]).append(1, '=').append(fields[3]);
    member->AppendEntry(fields[1], line);
  }
  return ActionOutcome::Done;
}

ActionOutcome ApplyAnchoredLine(const MemberFinder& members,
                                const std::vector<std::string_view>& fields) {
  if (fields.size() < 6) return ActionOutcome::Halted;
  IniDocument* member = members(fields[0]);
  if (!member) return ActionOutcome::Halted;
  if (member->HasEntries(fields[1])) {
    member->WriteString(fields[1], fields[2], fields[3]);
    return ActionOutcome::Done;
  }
  std::string anchor = member->ReadSection(fields[4]);
  // The placeholder also keeps the text non-empty, which back() below requires. It stays in the
  // anchor section as an entry.
  if (anchor.empty()) anchor = kPlaceholder;
  if (anchor.back() != '\0') anchor += '\0';
  // With an empty anchor, section S, key k and value v, the text becomes 1=1, NUL, [S], NUL, k=v.
  anchor.append("[").append(fields[1]).append("]");
  anchor += '\0';
  anchor.append(fields[2]).append("=").append(fields[3]);
  member->WriteSection(fields[4], anchor);
  return ActionOutcome::Done;
}

ActionOutcome ApplyEditLine(const MemberFinder& members, const std::vector<std::string>& fields) {
  return ApplyEditLine(members, std::vector<std::string_view>(fields.begin(), fields.end()));
}

ActionOutcome ApplyAnchoredLine(const MemberFinder& members,
                                const std::vector<std::string>& fields) {
  // The views point into the caller's strings, which outlive this call.
  return ApplyAnchoredLine(members, std::vector<std::string_view>(fields.begin(), fields.end()));
}

ActionOutcome CreateSections(const MemberFinder& members, const std::vector<std::string>& names) {
  IniDocument* member = members(kContentIdMember);
  if (!member || names.empty()) return ActionOutcome::Halted;
  std::string anchor = member->ReadSection(names[0]);
  if (anchor.empty()) anchor = kPlaceholder;
  for (std::size_t i = 1; i < names.size(); ++i) {
    // A section that already has text gets no second header.
    if (member->ReadSection(names[i]).empty()) {
      anchor += '\0';
      anchor += "[" + names[i] + "]";
    }
  }
  member->WriteSection(names[0], anchor);
  return ActionOutcome::Done;
}

MemberFinder MembersOf(ArchiveImage& archive) {
  // Holds the archive by reference, so the archive must outlive the finder.
  return [&archive](std::string_view name) { return archive.Member(name); };
}

ActionOutcome ApplyEditLine(const Path& workFolder, const std::vector<std::string>& fields) {
  return OnWorkFolder(workFolder,
                      [&](const MemberFinder& find) { return ApplyEditLine(find, fields); });
}

ActionOutcome ApplyAnchoredLine(const Path& workFolder, const std::vector<std::string>& fields) {
  return OnWorkFolder(workFolder,
                      [&](const MemberFinder& find) { return ApplyAnchoredLine(find, fields); });
}

ActionOutcome CreateSections(const Path& workFolder, const std::vector<std::string>& names) {
  return OnWorkFolder(workFolder,
                      [&](const MemberFinder& find) { return CreateSections(find, names); });
}

}  // namespace orvane
