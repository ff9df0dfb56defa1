#include "install/package_info.h"

#include <string_view>

#include "base/text.h"
#include "platform/game_folder.h"
#include "profile/profile.h"

namespace orvane {
std::string PackageDescription(const Path& packagePath) {
  std::string text;
  for (int n = 1;; ++n) {
    const std::string value =
        ReadIniString(packagePath, "Description", "line" + std::to_string(n), false);
    text += value;
    text += "\r\n";
    if (value.empty()) break;
  }
  return ReplaceAll(text, "\\n", "\r\n");
}

std::optional<Path> PackagePreviewPath(const Path& packagePath) {
  const std::string name = PathToBytes(packagePath.filename());
  if (name.empty()) return std::nullopt;
  const auto picture = SafeJoin(packagePath.parent_path(), name + ".jpg");
  if (!picture || !FileExists(*picture)) return std::nullopt;
  return picture;
}

}  // namespace orvane
