#pragma once

#include "archive/archive_cycle.h"
#include "package/outcome.h"
#include "package/package.h"

namespace orvane {

// Takes the package's [ini] lines, "AddID" entries and "CreateSection" headers out
// of the main archive. Does nothing when [ini] has no line1. Halted when a line
// names a member the archive does not hold; the archive is then unchanged.
[[nodiscard]] ActionOutcome RevertMainArchive(ArchiveCycle& cycle, const Package& package);

// Takes the lines of the language section (as the numbered list line1, line2, ...)
// out of that localized archive. Does nothing when the section has no line1.
[[nodiscard]] ActionOutcome RevertLanguageArchive(ArchiveCycle& cycle,
                                                  const LanguageSection& language);

}  // namespace orvane
