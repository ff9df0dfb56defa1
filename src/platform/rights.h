#pragma once

#include <optional>

#include "platform/game_folder.h"

namespace orvane {

// Whether the user may change the game folder: on Windows, administrator rights;
// elsewhere, write access to the game folder and its "dlc", "config",
// "localization" and "asset" folders (those that exist).
bool HasAdministratorRights(const GameFolder& game);

// Elsewhere than Windows, the first of those folders that the user cannot write, so
// that the person is told which one to change; nullopt when every one can be
// written, and always on Windows, where the rights are the administrator's.
std::optional<Path> UnwritableGameFolder(const GameFolder& game);

}  // namespace orvane
