#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_cycle.h"
#include "action/outcome.h"
#include "base/host.h"
#include "transaction/transaction.h"

namespace orvane {

// What a removal takes out: everything, or only the package's files (its archive
// edits stay).
enum class RemovalScope { Everything, FilesOnly };

// Removes the installed package file packagePath (in the installed folder): deletes
// its patched assets, returns its shipped files to the pending folder, takes its
// edits out of the archives (unless RemovalScope::FilesOnly), puts back the game's assets that the
// install kept a copy of (AssetBackupPath), then returns the package file and its
// preview to the pending folder. The package is checked first: a malformed
// line, a name that would leave its folder, an archive that is missing or damaged,
// or a member that a line names but the archive lacks is refused with a message
// before anything is changed. Holds the game folder's lock throughout. Throws Error
// for failures that have no message of their own (the folder being busy among
// them); the front end shows them.
[[nodiscard]] ActionOutcome UninstallPackage(ArchiveCycle& cycle, Host& host,
                                             const Path& packagePath, RemovalScope scope);

// What UninstallPackageFile would do, as the steps of its commit, changing nothing;
// nullopt (the halt shown) when it would halt.
std::optional<std::vector<StepRecord>> PlanUninstall(ArchiveCycle& cycle, Host& host,
                                                     const Path& packagePath, RemovalScope scope);

// The "UnInstall" action of the front ends: under one hold of the lock, rewrites
// the package file with CRLF line ends, then removes it as UninstallPackage does.
[[nodiscard]] ActionOutcome UninstallPackageFile(ArchiveCycle& cycle, Host& host,
                                                 const Path& packagePath, RemovalScope scope);

}  // namespace orvane
