#pragma once

#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"

// Inside the platform layer: which paths lie in the program's own folders, and how a
// link met there is refused.
namespace orvane {

// A path in one of the program's own folders: the trusted folder the walk starts from
// and the names below it, the own folder's name first, the path's last name last.
struct OwnPath {
  Path base;
  std::vector<Path> names;
};

// nullopt for a path outside every folder given to GuardOwnFolder.
std::optional<OwnPath> FindOwnPath(const Path& path);

// The refusal for a link met at path in the program's own folders.
Error LinkRefusal(const Path& path, bool folder);

// base / names[0] / ... / names[count - 1].
Path JoinNames(const OwnPath& own, std::size_t count);

}  // namespace orvane
