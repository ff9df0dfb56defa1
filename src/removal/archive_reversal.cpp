/*
 * Takes a package's edits back out of an archive image in memory, one line at a time in the
 * package's own order. Both entry points stop at the first missing member without restoring what
 * earlier lines removed, so a halted image may be partly reverted.
 */
#include "removal/archive_reversal.h"

#include "package/archive_members.h"
#include "package/content_id.h"
#include "platform/error.h"
#include "removal/section_entry_removal.h"

namespace orvane {
namespace {

// Reverts one EditLine; false when its member is not there.
bool RevertLine(ArchiveImage& archive, std::string_view section, const EditLine& line,
                LineBreakEntries lineBreakEntries) {
  // Checked before the member lookup, so a short line throws even where its member is missing.
  if (line.FieldCount() < 4) {
    throw Error("[" + std::string(section) + "] " + line.KeyText() +
                " has fewer than four fields: " + std::string(line.value));
  }
  IniDocument* member = archive.Member(line.Member());
  if (!member) return false;
  RemoveSectionEntry(*member, line.Section(), line.Key(), line.Value(), lineBreakEntries);
  return true;
}

}  // namespace

ActionOutcome RevertMainArchive(ArchiveImage& archive, const Package& package) {
  for (const auto& line : package.ini) {
    if (!RevertLine(archive, "ini", line, LineBreakEntries::Keep)) return ActionOutcome::Halted;
  }
  // "AddID=0" names nothing to remove.
  if (!package.addId.empty() && package.addId != "0") {
    IniDocument* mk9game = archive.Member(kContentIdMember);
    if (!mk9game) return ActionOutcome::Halted;
    // The addId value only decides whether this step runs; the names alone are passed on.
    RemoveContentIds(*mk9game, package.addIdNames);
  }
  return ActionOutcome::Done;
}

ActionOutcome RevertLanguageArchive(ArchiveImage& archive, const LanguageSection& language) {
  // Index 0 is line1: of three lines, indexes 1 and 2 pass Drop.
  for (std::size_t i = 0; i < language.numberedList.size(); ++i) {
    // Only the lines after line1 drop the line-break entries of their section.
    const auto lineBreakEntries = i > 0 ? LineBreakEntries::Drop : LineBreakEntries::Keep;
    if (!RevertLine(archive, language.code, language.numberedList[i], lineBreakEntries)) {
      return ActionOutcome::Halted;
    }
  }
  return ActionOutcome::Done;
}

}  // namespace orvane
