/*
 * Picks the package files out of a folder listing by their extension, keeping the listing's order.
 */
#include "package/package_lists.h"

#include "base/text.h"

namespace orvane {

bool IsPackageFileName(std::string_view name) {
  constexpr std::string_view kExtension = ".ini";
  // Strictly longer, so ".ini" alone (4 characters) fails and the subtraction cannot wrap below
  // zero.
  return name.size() > kExtension.size() &&
         EqualsIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

std::vector<std::string> ListPackageFiles(const Path& folder) {
  std::vector<std::string> names;
  if (!FolderExists(folder)) return names;
  for (auto& name : ListFiles(folder)) {
    if (IsPackageFileName(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace orvane
