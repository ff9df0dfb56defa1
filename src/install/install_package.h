#pragma once

#include <optional>
#include <string_view>

#include "archive/archive_cycle.h"
#include "platform/host.h"

namespace orvane {

enum class ActionOutcome {
  Done,    // finished; the completion message was shown
  Halted,  // stopped with a halt or refusal message; see the message for what changed
};

// Installs the package file packagePath (in the pending folder) into the game
// folder of cycle. A game asset that a patch result or a shipped file replaces is
// kept first (AssetBackupPath); an older copy kept there stays. Talks to the person
// only through host (messages, progress, event pumping while tools run). The
// package is checked first: a malformed line, a name that would leave its folder,
// an archive that is missing or damaged, or a member that an edit names but the
// archive lacks is refused with a message before anything is changed. Holds the
// game folder's lock throughout. Throws Error for failures that have no message of
// their own (the folder being busy among them); the front end shows them.
ActionOutcome InstallPackage(ArchiveCycle& cycle, Host& host, const Path& packagePath);

// Where the install keeps the game's asset assetName (relative to the asset folder)
// that the package file packageName replaced, under the backup folder; nullopt when
// a name would leave its folder. The removal puts the asset back from there.
std::optional<Path> AssetBackupPath(const GameFolder& game, std::string_view packageName,
                                    std::string_view assetName);

// The "Install" action of the front ends: under one hold of the lock, rewrites the
// package file with CRLF line ends, then installs it as InstallPackage does.
ActionOutcome InstallPackageFile(ArchiveCycle& cycle, Host& host, const Path& packagePath);

}  // namespace orvane
