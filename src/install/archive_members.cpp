/*
 * Tells whether an archive has a named member, turning down a name with a folder separator, one
 * SafeJoin rejects, and "header".
 */
#include "install/archive_members.h"

#include "platform/game_folder.h"

namespace orvane {

bool HasMember(const PlainArchive& archive, std::string_view name) {
  if (name.find_first_of("\\/") != std::string_view::npos || !SafeJoin(Path("x"), name) ||
      SameName(name, "header")) {
    return false;
  }
  for (const auto& entry : archive.entries) {
    if (SameName(entry.BaseName(), name)) return true;
  }
  return false;
}

}  // namespace orvane
