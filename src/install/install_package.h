#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "archive/archive_cycle.h"
#include "action/outcome.h"
#include "base/host.h"
#include "transaction/transaction.h"

namespace orvane {

// Installs the package file packagePath (in the pending folder) into the game
// folder of cycle. A game asset that a patch result or a shipped file replaces is
// kept first (AssetBackupPath in package/archive_members.h); an older copy kept there stays. Talks
// to the person only through host (messages, progress, event pumping while tools run). The package
// is checked first: a malformed line, a name that would leave its folder, an archive that is
// missing or damaged, or a member that an edit names but the archive lacks is refused with a
// message before anything is changed. Holds the game folder's lock throughout. Throws Error for
// failures that have no message of their own (the folder being busy among them); the front end
// shows them.
[[nodiscard]] ActionOutcome InstallPackage(ArchiveCycle& cycle, Host& host,
                                           const Path& packagePath);

// What InstallPackageFile would do, as the steps of its commit (one line each),
// found with every check and with the archives edited in memory, changing nothing
// (the package file's line ends included). Halts are shown as they would be; then
// nullopt.
std::optional<std::vector<StepRecord>> PlanInstall(ArchiveCycle& cycle, Host& host,
                                                   const Path& packagePath);

// The "Install" action of the front ends: under one hold of the lock, rewrites the
// package file with CRLF line ends, then installs it as InstallPackage does.
[[nodiscard]] ActionOutcome InstallPackageFile(ArchiveCycle& cycle, Host& host,
                                               const Path& packagePath);

}  // namespace orvane
