/*
 * Builds what presents a package to the player from its path alone: the description text held
 * inside it and the picture lying beside it.
 */
#include "package/package_info.h"

#include <string_view>

#include "base/text.h"
#include "package/package.h"
#include "platform/game_folder.h"

namespace orvane {
std::string PackageDescription(const Path& packagePath) {
  std::string text;
  for (const auto& value : ReadLineList(packagePath, "Description")) text += value + "\r\n";
  // The empty line that ends the list gets its line break too.
  text += "\r\n";
  // A backslash followed by "n" within a value becomes a line break too.
  return ReplaceAll(text, "\\n", "\r\n");
}

std::optional<Path> PackagePreviewPath(const Path& packagePath) {
  const std::string name = PathToBytes(packagePath.filename());
  if (name.empty()) return std::nullopt;
  // The ending is added, not swapped: "a.ini" looks for "a.ini.jpg".
  const auto picture = SafeJoin(packagePath.parent_path(), name + ".jpg");
  if (!picture || !FileExists(*picture)) return std::nullopt;
  return picture;
}

}  // namespace orvane
