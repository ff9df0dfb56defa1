#pragma once

#include "archive/archive_image.h"
#include "action/outcome.h"
#include "package/package.h"

namespace orvane {

// Takes the package's [ini] lines and "AddID" entries out of the main archive held
// in memory (its "CreateSection" headers go when it is encoded, see
// ArchiveImage::Encode). Halted when a line names a member the archive lacks.
[[nodiscard]] ActionOutcome RevertMainArchive(ArchiveImage& archive, const Package& package);

// Takes the lines of the language section (as the numbered list line1, line2, ...)
// out of that localized archive held in memory.
[[nodiscard]] ActionOutcome RevertLanguageArchive(ArchiveImage& archive,
                                                  const LanguageSection& language);

}  // namespace orvane
