#include "platform/error.h"
#include "platform/fs.h"

namespace orvane {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Error Error::OnPath(const std::string& what, const std::filesystem::path& path,
                    const std::string& reason) {
  return Error(what + " \"" + PathToBytes(path) + "\": " + reason);
}

void MakeParentFolders(const Path& root, const Path& file) {
  const Path relative = file.parent_path().lexically_relative(root);
  auto outside = [&] {
    return Error::OnPath("Cannot create the folder of", file, "not under the folder given");
  };
  if (relative.empty()) throw outside();
  Path current = root;
  for (const auto& part : relative) {
    if (part == ".") continue;
    if (part == "..") throw outside();
    current /= part;
    if (!FolderExists(current)) MakeFolder(current);
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Lower(a[i]));
    const auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names equal but for case: a fixed order all the same
}

}  // namespace orvane
