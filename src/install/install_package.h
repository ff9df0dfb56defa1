#pragma once

#include "archive/archive_cycle.h"
#include "platform/host.h"

namespace orvane {

enum class ActionOutcome {
  Done,     // finished; the completion message was shown
  Halted,   // stopped with a halt or refusal message; see the message for what changed
};

// Installs the package file packagePath (in the pending folder) into the game
// folder of cycle. Talks to the person only through host (messages, progress,
// event pumping while tools run). Throws Error for failures that have no message
// of their own; the front end shows them.
ActionOutcome InstallPackage(ArchiveCycle& cycle, Host& host, const Path& packagePath);

}  // namespace orvane
