/*
 * Reads a package's description out of its ini file and finds the preview picture that lies beside
 * it.
 */
#include "install/package_info.h"

#include <string_view>

#include "platform/game_folder.h"
#include "profile/profile.h"

namespace orvane {
namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  // The search resumes after the match, so inserted text is not searched again. from must not be
  // empty, or start would never advance.
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string PackageDescription(const Path& packagePath) {
  std::string text;
  for (int n = 1;; ++n) {
    const std::string value =
        ReadIniString(packagePath, "Description", "line" + std::to_string(n), false);
    text += value;
    text += "\r\n";
    // The first empty value ends the text, but only after its line break was added: line1=A alone
    // gives A and two CR LF.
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
