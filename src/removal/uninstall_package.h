#pragma once

#include "archive/archive_cycle.h"
#include "install/install_package.h"
#include "platform/host.h"

namespace orvane {

// Removes the installed package file packagePath (in the installed folder).
// filesOnly leaves the configuration edits in the archives.
ActionOutcome UninstallPackage(ArchiveCycle& cycle, Host& host, const Path& packagePath,
                               bool filesOnly);

}  // namespace orvane
