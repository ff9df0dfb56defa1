#pragma once

#include "action/outcome.h"
#include "archive/archive_cycle.h"
#include "base/host.h"

namespace orvane {

// "Restore the game's originals": removes every installed package, the last installed
// first, then puts every kept original back, so that the game folder holds what the
// game shipped (and "\dlc\"). When the install records cannot be read, it works from
// the originals alone: they are put back, the installed package files return to the
// pending folder and the records are set aside under "\dlc\.orvane\damaged\". Each
// removal is a transaction of its own, and so is the putting back.
[[nodiscard]] ActionOutcome RestoreOriginals(ArchiveCycle& cycle, Host& host);

}  // namespace orvane
