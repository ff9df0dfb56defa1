#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/outcome.h"
#include "platform/fs.h"

// Edits of archive members unpacked in the work folder. Each edit reads the
// member afresh and writes its change at once, so it sees the edits before it.
namespace orvane {

// A set (last field "1") or an append (any other last field) of one EditLine,
// split into fields. Halted when the member is missing, its name would
// leave the work folder, or the line has fewer than four fields.
[[nodiscard]] ActionOutcome ApplyEditLine(const Path& workFolder,
                                          const std::vector<std::string>& fields);

// An anchored line (last field "2"): a set when the section has lines, otherwise
// the section is created right after the anchor section (field 4).
[[nodiscard]] ActionOutcome ApplyAnchoredLine(const Path& workFolder,
                                              const std::vector<std::string>& fields);

// "CreateSection" split into fields: field 0 is the anchor, the others are
// created empty right after the anchor's lines in "mk9game.ini".
[[nodiscard]] ActionOutcome CreateSections(const Path& workFolder,
                                           const std::vector<std::string>& names);

}  // namespace orvane
