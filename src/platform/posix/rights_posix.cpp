#include "platform/rights.h"

namespace orvane {

std::optional<Path> UnwritableGameFolder(const GameFolder& game) {
  if (!CanWriteFolder(game.Root())) return game.Root();
  // A folder that is missing is judged by the game folder, where it would be made.
  for (const Path& folder :
       {game.DlcFolder(), game.ConfigFolder(), game.LocalizationFolder(), game.AssetFolder()}) {
    if (FolderExists(folder) && !CanWriteFolder(folder)) return folder;
  }
  return std::nullopt;
}

bool HasAdministratorRights(const GameFolder& game) { return !UnwritableGameFolder(game); }

}  // namespace orvane
