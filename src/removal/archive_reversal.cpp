#include "removal/archive_reversal.h"

#include "package/archive_members.h"
#include "package/content_id.h"
#include "platform/error.h"
#include "removal/section_entry_removal.h"

namespace orvane {
namespace {

// Reverts one EditLine in the work folder; false when its member is not there.
bool RevertLine(const Path& workFolder, std::string_view section, const EditLine& line,
                LineBreakEntries lineBreakEntries) {
  if (line.fields.size() < 4) {
    throw Error("[" + std::string(section) + "] " + line.key +
                " has fewer than four fields: " + line.value);
  }
  const auto member = ExistingMember(workFolder, line.Member());
  if (!member) return false;
  RemoveSectionEntry(*member, line.Section(), line.Key(), line.Value(), lineBreakEntries);
  return true;
}

}  // namespace

ActionOutcome RevertMainArchive(ArchiveCycle& cycle, const Package& package) {
  if (package.ini.empty()) return ActionOutcome::Done;
  const GameFolder& game = cycle.Game();
  const Path work = game.WorkFolder();
  cycle.PrepareArchive(game.MainArchive());
  for (const auto& line : package.ini) {
    if (!RevertLine(work, "ini", line, LineBreakEntries::Keep)) return ActionOutcome::Halted;
  }
  // "AddID=0" names nothing to remove.
  if (!package.addId.empty() && package.addId != "0") {
    const auto mk9game = ExistingMember(work, kContentIdMember);
    if (!mk9game) return ActionOutcome::Halted;
    RemoveContentIds(*mk9game, package.addIdNames);
  }
  cycle.RebuildArchive(game.MainArchive(), package.createSection);
  return ActionOutcome::Done;
}

ActionOutcome RevertLanguageArchive(ArchiveCycle& cycle, const LanguageSection& language) {
  if (language.numberedList.empty()) return ActionOutcome::Done;
  const GameFolder& game = cycle.Game();
  const Path work = game.WorkFolder();
  const Path archive = game.LanguageArchive(language.code);
  cycle.PrepareArchive(archive);
  for (std::size_t i = 0; i < language.numberedList.size(); ++i) {
    // Only the lines after line1 drop the line-break entries of their section.
    const auto lineBreakEntries = i > 0 ? LineBreakEntries::Drop : LineBreakEntries::Keep;
    if (!RevertLine(work, language.code, language.numberedList[i], lineBreakEntries)) {
      return ActionOutcome::Halted;
    }
  }
  cycle.RebuildArchive(archive);
  return ActionOutcome::Done;
}

}  // namespace orvane
