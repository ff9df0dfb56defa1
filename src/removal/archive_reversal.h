#pragma once

#include <string_view>

#include "archive/archive_cycle.h"

namespace orvane {

enum class RevertResult {
  Done,
  RemovalHalted,  // a line names a member the archive does not hold; the archive is unchanged
};

// Takes the package's [ini] lines, "AddID" entries and "CreateSection" headers out
// of the main archive. Does nothing when [ini] has no line1.
RevertResult RevertMainArchive(ArchiveCycle& cycle, const Path& packagePath);

// Takes the lines of the package's section code out of that localized archive.
// Does nothing when the section has no line1.
RevertResult RevertLanguageArchive(ArchiveCycle& cycle, const Path& packagePath,
                                   std::string_view code);

}  // namespace orvane
