#pragma once

#include <optional>
#include <vector>

#include "action/outcome.h"
#include "archive/archive_cycle.h"
#include "base/host.h"
#include "transaction/transaction.h"

namespace orvane {

// "Re-apply packages" after the game's own files changed under installed packages (an
// update replaced an archive or an asset): each changed file becomes the new original,
// and the installed packages are installed again onto it in their order from what
// their records and their kept files say, as one transaction. A package that no
// longer fits the updated game (a member it edits is gone, an asset it patches
// changed, a shipped file of it is not kept) is named; its part in the changed files
// is dropped with them, and afterwards it is removed from the rest and left pending.
[[nodiscard]] ActionOutcome ReapplyPackages(ArchiveCycle& cycle, Host& host);

// What ReapplyPackages would do, changing nothing: the steps of its transaction, then
// a Leave step for each package that no longer fits; no steps when nothing changed
// (the person is told so). nullopt (told why) when it would halt.
std::optional<std::vector<StepRecord>> PlanReapply(ArchiveCycle& cycle, Host& host);

}  // namespace orvane
