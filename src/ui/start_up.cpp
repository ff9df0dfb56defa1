#include "ui/start_up.h"

#include "platform/error.h"
#include "platform/rights.h"

namespace orvane {

bool StartUp(const GameFolder& game, Host& host) {
  InitCommonControlClasses();
  if (!FolderExists(game.Root())) {
    host.ShowMessage("The game folder " + PathToBytes(game.Root()) + " does not exist.", kAppTitle,
                     Icon::Critical);
    return false;
  }
  if (!HasAdministratorRights(game)) {
    host.ShowMessage(kRightsMessage, kAppTitle, Icon::Critical);
    return false;
  }
  try {
    for (const Path& folder : {game.DlcFolder(), game.PendingFolder(), game.InstalledFolder()}) {
      if (!FolderExists(folder)) MakeFolder(folder);
    }
  } catch (const Error& e) {
    host.ShowMessage(e.what(), kAppTitle, Icon::Critical);
    return false;
  }
  return true;
}

}  // namespace orvane
