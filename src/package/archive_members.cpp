#include "install/archive_members.h"

#include "base/text.h"
#include "install/package.h"
#include "platform/error.h"
#include "platform/game_folder.h"

namespace orvane {

bool HasMember(const PlainArchive& archive, std::string_view name) {
  if (name.find_first_of("\\/") != std::string_view::npos || !SafeJoin(Path("x"), name) ||
      EqualsIgnoringCase(name, "header")) {
    return false;
  }
  for (const auto& entry : archive.entries) {
    if (EqualsIgnoringCase(entry.BaseName(), name)) return true;
  }
  return false;
}

ArchiveCheck CheckArchives(const std::vector<ArchiveNeed>& needs) {
  ArchiveCheck check;
  for (const auto& need : needs) {
    if (!FileExists(need.path)) {
      check.problems.push_back("The archive " + need.label + " does not exist.");
      continue;
    }
    try {
      const PlainArchive archive = ReadContainer(need.path);
      for (const auto& member : need.members) {
        check.membersPresent = HasMember(archive, member) && check.membersPresent;
      }
    } catch (const Error& e) {
      check.problems.push_back("The archive " + need.label + " cannot be read: " + e.what());
    }
  }
  return check;
}

bool ArchivesReady(Host& host, const ArchiveCheck& check, std::string_view missingMemberText,
                   std::string_view haltedEnd) {
  if (!check.problems.empty()) {
    std::string text;
    for (const auto& problem : check.problems) text += (text.empty() ? "" : "\r\n") + problem;
    host.ShowMessage(text + std::string(haltedEnd), kArchiveError, Icon::Critical);
    return false;
  }
  if (!check.membersPresent) {
    host.ShowMessage(missingMemberText, kIniStructureError, Icon::Critical);
    return false;
  }
  return true;
}

std::string MemberOfLine(std::string_view editLine) { return SplitFields(editLine).front(); }

}  // namespace orvane
