#include "ui/start_up.h"

#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/rights.h"
#include "transaction/transaction.h"

namespace orvane {

std::string WriteAccessMessage(const Path& folder) {
  return "This user cannot write to the folder \"" + PathToBytes(folder) +
         "\", so no package can be installed or removed in this game folder.\r\n\r\n"
         "Give your user write access to it (for example with chmod u+w, or chown when "
         "another user owns it). The program does not need to run as root.";
}

bool StartUp(const GameFolder& game, Host& host) {
  InitCommonControlClasses();
  if (!FolderExists(game.Root())) {
    host.ShowMessage("The game folder " + PathToBytes(game.Root()) + " does not exist.", kAppTitle,
                     Icon::Critical);
    return false;
  }
  if (!HasAdministratorRights(game)) {
    const auto folder = UnwritableGameFolder(game);
    host.ShowMessage(folder ? WriteAccessMessage(*folder) : std::string(kRightsMessage), kAppTitle,
                     Icon::Critical);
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
  // An action that a crash or power cut interrupted is completed, or what it had
  // prepared removed, before the lists show the folders. When that cannot be done
  // now, the person is told and the window still opens; every action tries again.
  try {
    FolderLock lock(game);
    RecoverBeforeAction(game, host);
  } catch (const Error& e) {
    host.ShowMessage(e.what(), kAppTitle, Icon::Critical);
  }
  return true;
}

}  // namespace orvane
