#include "removal/archive_reversal.h"

#include <string>
#include <vector>

#include "install/member_edits.h"
#include "install/package.h"
#include "platform/error.h"
#include "profile/profile.h"
#include "removal/section_entry_removal.h"

namespace orvane {
namespace {

// Reverts one EditLine in the work folder; false when its member is not there.
bool RevertLine(const Path& workFolder, std::string_view section, std::size_t number,
                const std::string& line, bool dropLineBreakEntries) {
  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() < 4) {
    throw Error("[" + std::string(section) + "] line" + std::to_string(number) +
                " has fewer than four fields: " + line);
  }
  const auto member = ExistingMember(workFolder, fields[0]);
  if (!member) return false;
  RemoveSectionEntry(*member, fields[1], fields[2], fields[3], dropLineBreakEntries);
  return true;
}

}  // namespace

RevertResult RevertMainArchive(ArchiveCycle& cycle, const Path& packagePath) {
  const std::vector<std::string> lines = ReadLineList(packagePath, "ini");
  if (lines.empty()) return RevertResult::Done;
  const GameFolder& game = cycle.Game();
  const Path work = game.WorkFolder();
  cycle.PrepareArchive(game.MainArchive());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!RevertLine(work, "ini", i + 1, lines[i], false)) return RevertResult::RemovalHalted;
  }
  const std::string addId = ReadIniString(packagePath, "ini", "AddID", true);
  if (addId != "0") {
    const auto mk9game = ExistingMember(work, "mk9game.ini");
    if (!mk9game) return RevertResult::RemovalHalted;
    RemoveContentIds(*mk9game, SplitFields(addId));
  }
  const std::string createdSections = ReadIniString(packagePath, "ini", "CreateSection", false);
  cycle.RebuildArchive(game.MainArchive(), createdSections);
  return RevertResult::Done;
}

RevertResult RevertLanguageArchive(ArchiveCycle& cycle, const Path& packagePath,
                                   std::string_view code) {
  const std::vector<std::string> lines = ReadLineList(packagePath, code);
  if (lines.empty()) return RevertResult::Done;
  const GameFolder& game = cycle.Game();
  const Path work = game.WorkFolder();
  const Path archive = game.LanguageArchive(code);
  cycle.PrepareArchive(archive);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only the lines after line1 drop the line-break entries of their section.
    if (!RevertLine(work, code, i + 1, lines[i], i > 0)) return RevertResult::RemovalHalted;
  }
  cycle.RebuildArchive(archive);
  return RevertResult::Done;
}

}  // namespace orvane
