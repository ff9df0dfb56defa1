/*
 * Keeps a process-wide list of guarded folders, each a base path and a name directly below it, and
 * tells whether a path lies in one. Paths are made into components before the lock is taken and
 * compared as text, without resolving links. A hit comes back split into base and names, so a
 * caller can step down it with JoinNames.
 */
#include "platform/own_folders.h"

#include <mutex>
#include <string>
#include <system_error>

#include "base/text.h"

namespace orvane {
namespace {

struct Guarded {
  Path base;  // absolute and normal, no trailing separator
  std::string name;
};

std::mutex guardedLock;
// Built at the first call. Hold guardedLock for as long as the returned reference is used.
std::vector<Guarded>& GuardedFolders() {
  static std::vector<Guarded> folders;
  return folders;
}

// The components of path made absolute and normal, without an empty last one.
std::vector<Path> Components(const Path& path) {
  std::error_code ec;
  Path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  std::vector<Path> parts;
  for (const Path& part : full.lexically_normal()) {
    // A trailing separator yields an empty last component; without this "/g/dlc/" and "/g/dlc"
    // would differ.
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

bool SameComponent(const Path& a, const Path& b) {
#ifdef _WIN32
  return EqualsIgnoringCase(PathToBytes(a), PathToBytes(b));
#else
  return a == b;
#endif
}

}  // namespace

void GuardOwnFolder(const Path& base, std::string_view name) {
  Path normal;
  for (const Path& part : Components(base)) normal /= part;
  std::lock_guard<std::mutex> hold(guardedLock);
  auto& folders = GuardedFolders();
  for (const Guarded& g : folders) {
    // Guarding the same folder again adds nothing.
    if (g.base == normal && EqualsIgnoringCase(g.name, name)) return;
  }
  folders.push_back({std::move(normal), std::string(name)});
}

std::optional<OwnPath> FindOwnPath(const Path& path) {
  if (path.empty()) return std::nullopt;
  const std::vector<Path> parts = Components(path);
  std::lock_guard<std::mutex> hold(guardedLock);
  for (const Guarded& g : GuardedFolders()) {
    std::size_t i = 0;
    bool under = true;
    for (const Path& part : g.base) {
      if (part.empty()) continue;
      if (i >= parts.size() || !SameComponent(part, parts[i])) {
        under = false;
        break;
      }
      ++i;
    }
    // The base itself is not a hit. With base "/g" and name "dlc", "/g/DLC/temp" gives the names
    // "DLC" and "temp", while "/g" and "/g/asset" do not match.
    if (!under || i >= parts.size() || !EqualsIgnoringCase(PathToBytes(parts[i]), g.name)) {
      continue;
    }
    OwnPath own{g.base, {}};
    own.names.assign(parts.begin() + static_cast<std::ptrdiff_t>(i), parts.end());
    return own;
  }
  return std::nullopt;
}

Path JoinNames(const OwnPath& own, std::size_t count) {
  Path path = own.base;
  // A count beyond the names gives the full path; 0 gives the base.
  for (std::size_t i = 0; i < count && i < own.names.size(); ++i) path /= own.names[i];
  return path;
}

Error LinkRefusal(const Path& path, bool folder) {
  return Error(std::string(folder ? "The folder \"" : "The file \"") + PathToBytes(path) +
               "\" is a link (a symbolic link or a junction), not a real " +
               (folder ? "folder" : "file") +
               ". The tool keeps its own files there and does not follow links out of the game "
               "folder.\r\n\r\nReplace the link by a " +
               (folder ? "folder" : "file") + ", then try again.");
}

}  // namespace orvane
