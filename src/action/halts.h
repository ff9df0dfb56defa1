#pragma once

#include <string_view>

#include "action/outcome.h"
#include "package/archive_members.h"
#include "base/host.h"

namespace orvane {

// The titles of the halts the engines show, and the halts of an archive that is not
// ready for an action.
inline constexpr std::string_view kIniStructureError = "Ini Structure Error!";
inline constexpr std::string_view kPackageError = "Package Error!";
inline constexpr std::string_view kArchiveError = "Archive Error!";
// The line that ends a halted install's message and a halted removal's.
inline constexpr std::string_view kInstallHaltedEnd = "\r\n\r\nInstallation Halted!";
inline constexpr std::string_view kRemovalHaltedEnd = "\r\n\r\nUnInstallation Halted!";

// Shows the missing-member halt (missingMemberText under kIniStructureError).
ActionOutcome HaltForMissingMember(Host& host, std::string_view missingMemberText);

// Shows what the check found (missing or unreadable archives first, then the
// missing-member halt, followed by the line naming the member); true when the
// action may go on.
bool ArchivesReady(Host& host, const ArchiveCheck& check, std::string_view missingMemberText,
                   std::string_view haltedEnd);

}  // namespace orvane
