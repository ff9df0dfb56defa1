/*
 * Turns an archive check into at most one critical message and a go or stop answer.
 */
#include "action/halts.h"

#include <string>

namespace orvane {

ActionOutcome HaltForMissingMember(Host& host, std::string_view missingMemberText) {
  host.ShowMessage(missingMemberText, kIniStructureError, Icon::Critical);
  return ActionOutcome::Halted;
}

bool ArchivesReady(Host& host, const ArchiveCheck& check, std::string_view missingMemberText,
                   std::string_view haltedEnd) {
  if (!check.problems.empty()) {
    std::string text;
    for (const auto& problem : check.problems) text += (text.empty() ? "" : "\r\n") + problem;
    host.ShowMessage(text + std::string(haltedEnd), kArchiveError, Icon::Critical);
    return false;
  }
  // Reached only when no problems were listed, so an unreadable archive is not also reported as a
  // missing member.
  if (!check.membersPresent) {
    std::string text(missingMemberText);
    if (!check.missingMember.empty()) text += "\r\n\r\n" + check.missingMember;
    // ActionOutcome is nodiscard; false already tells the caller to stop.
    static_cast<void>(HaltForMissingMember(host, text));
    return false;
  }
  return true;
}

}  // namespace orvane
