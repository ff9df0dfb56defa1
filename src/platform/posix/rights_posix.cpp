#include "platform/rights.h"

namespace orvane {

bool InitCommonControlClasses() { return true; }

bool HasAdministratorRights(const GameFolder& game) {
  if (!CanWriteFolder(game.Root())) return false;
  // A folder that is missing is judged by the game folder, where it would be made.
  for (const Path& folder :
       {game.DlcFolder(), game.ConfigFolder(), game.LocalizationFolder(), game.AssetFolder()}) {
    if (FolderExists(folder) && !CanWriteFolder(folder)) return false;
  }
  return true;
}

}  // namespace orvane
