/*
 * Brings a game folder with installed packages back to its kept originals in two stages.
 * RestoreOriginals reads the install records under the folder lock; if that works, it uninstalls
 * the packages one by one in reverse install order, and PutBackOriginals then writes back the kept
 * originals that still differ from the files in place. If reading the records throws, the
 * uninstalling is skipped and PutBackOriginals runs with damagedRecords set, which also moves
 * packages and records out of the way. The lock is taken anew for the second stage, and a halted
 * removal ends the restore before it.
 */
#include "upkeep/restore_originals.h"

#include <optional>
#include <string>
#include <vector>

#include "action/action.h"
#include "base/text.h"
#include "originals/originals.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "transaction/transaction.h"
#include "upkeep/package_order.h"

namespace orvane {
namespace {

// Passes on everything but the completion message of each removal: the restore
// says once what it did.
class QuietHost : public Host {
 public:
  // The two limits are copied because they are data, which no override can pass on; without this a
  // removal run through this host would see the default limits.
  explicit QuietHost(Host& host) : host_(host) {
    toolTimeLimit = host.toolTimeLimit;
    toolTimeLimitHint = host.toolTimeLimitHint;
  }
  // A message without an icon counts as a completion message and is dropped; one with an icon,
  // such as Icon::Critical, still reaches the person.
  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override {
    if (icon != Icon::None) host_.ShowMessage(text, title, icon);
  }
  bool ConfirmWarning(std::string_view text, std::string_view title) override {
    return host_.ConfirmWarning(text, title);
  }
  void PumpEvents() override { host_.PumpEvents(); }
  void Progress(std::string_view stage) override { host_.Progress(stage); }
  bool CommitBegins() override { return host_.CommitBegins(); }

 private:
  Host& host_;
};

// The kept originals over the game's files; with damaged records also the package
// files back to the pending folder and the records set aside.
ActionOutcome PutBackOriginals(ArchiveCycle& cycle, Host& host, bool damagedRecords) {
  const GameFolder& game = cycle.Game();
  FolderLock lock(game);
  RecoverBeforeAction(game, host);
  return RunLoggedAction(game, host, {"restoring of the game's originals", ""}, [&](Host& told) {
    Transaction tx(game, {"restoring of the game's originals", ""});
    std::vector<std::string> notes;
    told.Progress("Putting back the game's originals");
    for (const auto& entry : ReadOriginalsIndex(game)) {
      const auto target = SafeJoin(game.Root(), entry.path);
      if (!target) continue;
      const auto original = ReadOriginal(game, entry);
      if (!original) {
        notes.push_back("The kept original of " + ShownName(entry.path) +
                        " no longer matches its size and checksum; it was not put back.");
        continue;
      }
      // The cheap length check comes first, so that the file is read only when the sizes agree. A
      // file that already equals its original adds no step; a missing one falls through and is put
      // back.
      if (FileExists(*target) && FileLength(*target) == original->size() &&
          ReadFile(*target) == *original) {
        continue;
      }
      // Without records nothing says whose the file there is: it is kept aside.
      if (damagedRecords && FileExists(*target)) {
        if (const auto aside = SafeJoin(JoinFixed(game.StateFolder(), "damaged"), entry.path)) {
          tx.Keep(*target, *aside, "the file there, kept aside");
        }
      }
      tx.Replace(tx.Stage(*original), *target, "the game's original");
    }
    if (damagedRecords) {
      // The preview goes along with its package under the package's whole name plus ".jpg", so
      // Pack.ini takes Pack.ini.jpg with it.
      for (const auto& name : ListPackageFiles(game.InstalledFolder())) {
        const Path installed = JoinFixed(game.InstalledFolder(), name);
        tx.Move(installed, JoinFixed(game.PendingFolder(), name), "the package");
        const Path preview = JoinFixed(game.InstalledFolder(), name + ".jpg");
        if (FileExists(preview)) {
          tx.Move(preview, JoinFixed(game.PendingFolder(), name + ".jpg"), "its preview");
        }
      }
      for (const auto& entry : ListEntries(game.StateFolder())) {
        // Folders are passed over, the "damaged" folder that receives the records among them.
        if (entry.kind != EntryKind::File || !entry.name.ends_with(".record")) continue;
        tx.Move(JoinFixed(game.StateFolder(), entry.name),
                JoinFixed(JoinFixed(game.StateFolder(), "damaged"), entry.name),
                "an install record that cannot be read, set aside");
      }
      notes.push_back(
          "The install records could not be read, so the game's originals were put back "
          "from the kept copies alone; the files they replaced and the records were set aside "
          "in " +
          ShownName("\\dlc\\.orvane\\damaged\\") +
          ", and files the packages added beside the game's were left.");
    }
    CommitAndTell(tx, cycle, told, notes, "The game's originals are restored.");
    return ActionOutcome::Done;
  });
}

}  // namespace

ActionOutcome RestoreOriginals(ArchiveCycle& cycle, Host& host) {
  const GameFolder& game = cycle.Game();
  // Stays empty when the records cannot be read, which differs from a readable but empty list: the
  // latter still takes the normal way, with no package recorded.
  std::optional<std::vector<InstallRecord>> records;
  {
    FolderLock lock(game);
    RecoverBeforeAction(game, host);
    try {
      records = ReadAllRecords(game);
    } catch (const Error&) {
      records.reset();
    }
  }
  if (!records) return PutBackOriginals(cycle, host, true);
  QuietHost quiet(host);
  std::vector<std::string> order = InstallOrder(*records, ListPackageFiles(game.InstalledFolder()));
  // Last installed goes first: an order of A, B, C is removed as C, B, A, so a later package is
  // gone before the one it was installed on top of.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::string& name = *it;
    host.Progress("Removing " + name);
    const Path path = JoinFixed(game.InstalledFolder(), name);
    // Only Halted ends the loop. Each removal goes through the quiet host, while the progress and
    // the failure message here use the real one.
    if (UninstallPackageFile(cycle, quiet, path, RemovalScope::Everything) ==
        ActionOutcome::Halted) {
      host.ShowMessage("The game's originals were not restored: " + name +
                           " could not be removed. The packages removed before it stay removed.",
                       kAppTitle, Icon::Critical);
      return ActionOutcome::Halted;
    }
  }
  return PutBackOriginals(cycle, host, false);
}

}  // namespace orvane
