/*
 * Puts installed packages back onto game files that were changed from outside. StageReapply finds
 * those files, takes them as the new originals, separates the packages that still fit from those
 * that do not, and stages archives, assets, index and records in one Transaction. ReapplyPackages
 * commits it and afterwards uninstalls the unfit packages; PlanReapply runs the same staging in
 * plan mode and returns its steps. During staging the records are edited in memory, and order,
 * fits and changedRecord all hold or use positions in that one vector.
 */
#include "upkeep/reapply.h"

#include <list>
#include <map>
#include <memory>
#include <string>

#include "action/action.h"
#include "action/halts.h"
#include "archive/archive_image.h"
#include "base/text.h"
#include "install/recorded_edits.h"
#include "originals/originals.h"
#include "originals/verify.h"
#include "package/archive_members.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "upkeep/package_order.h"

namespace orvane {
namespace {

std::string AssetPath(const RecordedAsset& a) { return "asset\\" + ReplaceAll(a.name, "/", "\\"); }

bool Among(const std::vector<std::string>& names, std::string_view name) {
  for (const auto& n : names) {
    if (EqualsIgnoringCase(n, name)) return true;
  }
  return false;
}

// A re-apply staged whole.
struct StagedReapply {
  // Null when no file was changed; a failure is an empty optional instead, so callers must test
  // both before using it.
  std::unique_ptr<Transaction> tx;
  std::vector<std::string> changed;                        // the files the update changed
  std::vector<std::pair<std::string, std::string>> unfit;  // package, why
  std::vector<std::string> notes;
};

// Why the package cannot go onto the updated files, or "" when it can.
std::string WhyUnfit(const GameFolder& game, const InstallRecord& r,
                     const std::vector<std::string>& changed,
                     const std::map<std::string, std::shared_ptr<ArchiveImage>>& updated) {
  // Members in archives that were not changed are no obstacle and are skipped. For the others the
  // record must list the applied edits, since Reapply replays them from there, and the updated
  // archive must still hold the member.
  for (const auto& m : r.members) {
    if (!Among(changed, m.archive)) continue;
    if (m.applied.empty()) {
      return "its install record is of an older version and does not say what it applied to " +
             ShownName(m.archive);
    }
    // The map is keyed by the path in lower case, as StageReapply fills it.
    const auto it = updated.find(LowerAscii(m.archive));
    if (it == updated.end() || !it->second->HasMember(m.member)) {
      return "the member " + m.member + " it edits is no longer in " + ShownName(m.archive);
    }
  }
  for (const auto& a : r.assets) {
    if (!Among(changed, AssetPath(a))) continue;
    if (a.source == RecordedAsset::Source::Patched) {
      return "the asset " + a.name + " it patches was changed, so its patch no longer applies";
    }
    const auto folder = KeptPackageFolder(game, r.package);
    const auto kept = folder ? SafeJoin(*folder, a.name) : std::nullopt;
    // The size is compared before the checksum, so a file of the wrong length is refused without
    // being read. StageReapply relies on this test when it later opens the kept file.
    if (!kept || !FileExists(*kept) || FileLength(*kept) != a.size ||
        Crc32(ReadFile(*kept)) != a.crc) {
      return "its shipped file " + a.name + " is not kept with it";
    }
  }
  return "";
}

// The package's members of one archive rebuilt on the updated bytes, each on the
// versions of the packages before it.
void Reapply(ArchiveImage& image, const std::string& archive, std::vector<InstallRecord>& records,
             const std::vector<std::size_t>& order, std::vector<bool>& changedRecord) {
  // A list, because the layers in below point at its elements: a vector would move them as it
  // grows and leave those pointers dangling.
  std::list<RecordedMember> made;
  std::map<std::string, std::vector<MemberLayer>> below;  // member -> layers so far
  std::map<std::string, std::string> from;
  // New members wait here, by record position, until all packages have been replayed; the records'
  // own members are still being read in the first loop.
  std::map<std::size_t, std::vector<RecordedMember>> fresh;
  for (const std::size_t i : order) {
    InstallRecord& r = records[i];
    // All packages edit the same image, so each one starts from what the packages before it made
    // of the member.
    RecordingEdits edits(image, archive);
    bool any = false;
    for (const auto& m : r.members) {
      if (!EqualsIgnoringCase(m.archive, archive)) continue;
      any = true;
      for (const auto& a : m.applied) {
        if (edits.Apply(a) == ActionOutcome::Halted) {
          throw Error("The install record of " + r.package +
                      " names an edit that cannot be "
                      "applied to " +
                      m.member + ".");
        }
      }
    }
    if (!any) continue;
    for (auto& m : edits.Finish()) {
      const std::string key = LowerAscii(m.member);
      m.archive = archive;
      // The package that last made this member, or empty for the game's own version. When A and
      // then B edit one member, A's entry gets "" and B's gets "A".
      m.from = from[key];
      // This must come before the member joins below, which then holds the layers of earlier
      // packages only.
      NoteEditOwners(m, below[key]);
      made.push_back(m);
      below[key].push_back({&r, &made.back()});
      from[key] = r.package;
      fresh[i].push_back(std::move(m));
    }
  }
  for (const std::size_t i : order) {
    auto& members = records[i].members;
    const std::size_t before = members.size();
    std::erase_if(members,
                  [&](const RecordedMember& m) { return EqualsIgnoringCase(m.archive, archive); });
    // New members exist only for packages that had old ones in this archive, so comparing sizes
    // before they are added finds each record that needs rewriting.
    if (members.size() != before) changedRecord[i] = true;
    for (auto& m : fresh[i]) members.push_back(std::move(m));
  }
}

// Returns nothing after telling the person of an unreadable archive, a result without a
// transaction when no file was changed, and otherwise the complete staging. Other failures leave
// as exceptions. Committing is left to the caller.
std::optional<StagedReapply> StageReapply(const GameFolder& game, Host& host,
                                          Transaction::Mode mode) {
  host.Progress("Checking the game's files");
  const GameCheck check = CheckGameFiles(game);
  StagedReapply staged;
  for (const auto& f : check.files) {
    if (f.state == CheckedFile::State::ChangedOutside) staged.changed.push_back(f.path);
    if (f.state == CheckedFile::State::Missing) {
      staged.notes.push_back(ShownName(f.path) + " is missing; it was left as it is.");
    }
  }
  if (staged.changed.empty()) {
    host.ShowMessage(
        "Every game file is as the installed packages left it; there is nothing to "
        "re-apply." +
            (staged.notes.empty() ? std::string() : "\r\n\r\n" + staged.notes.front()),
        kAppTitle, Icon::Information);
    return staged;  // nothing to do is no failure
  }
  std::vector<InstallRecord> records = ReadAllRecords(game);
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.package);
  std::vector<std::size_t> order;
  // Turns the ordered names into positions in records. InstallOrder hands back the same strings,
  // so an exact comparison is enough.
  for (const auto& name : InstallOrder(records, names)) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].package == name) order.push_back(i);
    }
  }
  // The updated archives, read once.
  std::map<std::string, std::shared_ptr<ArchiveImage>> updated;
  // The archives are read before the transaction is made, so one that cannot be read ends the
  // action with nothing staged. WhyUnfit and Reapply then share these images.
  for (const auto& path : staged.changed) {
    if (!IsGameArchiveName(path)) continue;
    const auto file = SafeJoin(game.Root(), path);
    try {
      updated[LowerAscii(path)] = std::make_shared<ArchiveImage>(ArchiveImage::Read(*file));
    } catch (const Error& e) {
      host.ShowMessage(ShownName(path) + " cannot be read as an archive: " + e.what() +
                           "\r\n\r\nNothing was re-applied.",
                       kArchiveError, Icon::Critical);
      return std::nullopt;
    }
  }
  std::vector<bool> fits(records.size(), true), changedRecord(records.size(), false);
  std::vector<std::size_t> fitting;
  // fits answers by record position, while fitting keeps the install order that Reapply needs for
  // its layers.
  for (const std::size_t i : order) {
    const std::string why = WhyUnfit(game, records[i], staged.changed, updated);
    if (!why.empty()) {
      fits[i] = false;
      staged.unfit.push_back({records[i].package, why});
    } else {
      fitting.push_back(i);
    }
  }
  staged.tx =
      std::make_unique<Transaction>(game, ActionName{"re-applying of the packages", ""}, mode);
  Transaction& tx = *staged.tx;
  std::vector<KeptOriginal> index = ReadOriginalsIndex(game);
  for (const auto& path : staged.changed) {
    const Path file = *SafeJoin(game.Root(), path);
    host.Progress("Re-applying onto " + ShownName(path));
    const std::string bytes = ReadFile(file);
    // The updated file is the game's original from now on.
    if (const auto copy = OriginalCopy(game, path)) {
      // In plan mode the step is given a staging path and Stage is not called on the bytes; the
      // assets, index and records below do the same.
      tx.Replace(tx.PlanOnly() ? tx.StagingPath("original") : tx.Stage(bytes), *copy,
                 "the game's updated file, kept as its original");
      bool found = false;
      // The entry is found regardless of letter case and updated in place, so a file does not get
      // a second one. The index is staged once, after the loop over the files.
      for (auto& e : index) {
        if (!EqualsIgnoringCase(e.path, path)) continue;
        e.size = bytes.size();
        e.crc = Crc32(bytes);
        found = true;
      }
      if (!found) index.push_back({path, bytes.size(), Crc32(bytes)});
    }
    if (IsGameArchiveName(path)) {
      ArchiveImage& image = *updated[LowerAscii(path)];
      // Packages that do not fit give up their members of this archive, so the removal that
      // follows the commit works from a record without them.
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (fits[i]) continue;
        const std::size_t before = records[i].members.size();
        std::erase_if(records[i].members,
                      [&](const RecordedMember& m) { return EqualsIgnoringCase(m.archive, path); });
        if (records[i].members.size() != before) changedRecord[i] = true;
      }
      Reapply(image, path, records, fitting, changedRecord);
      std::vector<std::string> members = image.ChangedMembers();
      // With no member changed, for instance when no fitting package edits this archive, the
      // updated file stays as it is.
      if (!members.empty()) {
        tx.Replace(tx.Stage(image.Encode()), file, "the packages' edits, on the updated archive",
                   std::move(members));
      }
      continue;
    }
    // An asset: the last fitting package's shipped file goes back over it; the first
    // package to replace it now keeps the updated one.
    RecordedAsset* bottom = nullptr;
    InstallRecord* bottomRecord = nullptr;
    RecordedAsset* top = nullptr;
    InstallRecord* topRecord = nullptr;
    for (const std::size_t i : order) {
      for (auto& a : records[i].assets) {
        if (!EqualsIgnoringCase(AssetPath(a), path)) continue;
        if (!fits[i]) {
          // The entry is erased by its address, which invalidates the loop's iterators; the break
          // must follow.
          std::erase_if(records[i].assets, [&](const RecordedAsset& x) { return &x == &a; });
          changedRecord[i] = true;
          break;
        }
        if (!bottom) {
          bottom = &a;
          bottomRecord = &records[i];
        }
        top = &a;
        topRecord = &records[i];
        break;
      }
    }
    // No fitting package ships this asset, so the updated file stays.
    if (!top) continue;
    // Both optionals hold a value here: WhyUnfit has checked the kept folder and file of each
    // fitting package for the changed assets.
    const Path kept = *SafeJoin(*KeptPackageFolder(game, topRecord->package), top->name);
    tx.Replace(tx.PlanOnly() ? tx.StagingPath("asset") : tx.Stage(ReadFile(kept)), file,
               "shipped by " + topRecord->package + ", on the updated game");
    // The updated bytes are kept under the bottom package, because the game's own file comes back
    // when no other package lies beneath.
    const auto backup = AssetBackupPath(game, bottomRecord->package, bottom->name);
    if (!backup) throw Error("No copy of " + ShownName(path) + " can be kept.");
    tx.Replace(tx.PlanOnly() ? tx.StagingPath("backup") : tx.Stage(bytes), *backup,
               "the game's updated asset, put back on removal");
    bottom->replaced = true;
    bottom->kept = ReplaceAll(PathToBytes(backup->lexically_relative(game.Root())), "/", "\\");
    // Nothing lies under this package but the game's file. B's entry may still have named A, which
    // did not fit and no longer holds the asset.
    bottom->from.clear();
    // The distance from the start of the vector is the record's position. The top package's record
    // needs no change on its own account, since its shipped file matches the size and checksum
    // recorded there.
    changedRecord[static_cast<std::size_t>(bottomRecord - records.data())] = true;
  }
  tx.Replace(tx.PlanOnly() ? tx.StagingPath("index") : tx.Stage(OriginalsIndexText(index)),
             OriginalsIndexPath(game), "the originals' index");
  // Records are staged after all files, because several changed files may have altered the same
  // one; each goes in once, in its final state.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!changedRecord[i]) continue;
    const auto path = RecordPath(game, records[i].package);
    if (path)
      tx.Replace(tx.PlanOnly() ? tx.StagingPath("record") : tx.Stage(RecordText(records[i])), *path,
                 "the install record of " + records[i].package);
  }
  return staged;
}

// One line for each package. PlanReapply passes them singly to get a step for each.
std::string UnfitText(const std::vector<std::pair<std::string, std::string>>& unfit) {
  std::string text;
  for (const auto& [package, why] : unfit) {
    text += (text.empty() ? "" : "\r\n") + package + " no longer fits the updated game: " + why +
            "; it is removed and left pending.";
  }
  return text;
}

}  // namespace

ActionOutcome ReapplyPackages(ArchiveCycle& cycle, Host& host) {
  const GameFolder& game = cycle.Game();
  std::vector<std::pair<std::string, std::string>> unfit;
  {
    // The lock covers recovery, staging and commit, and ends with this block before the removals
    // start. Recovery comes first so that the check does not see a half-finished action.
    FolderLock lock(game);
    RecoverBeforeAction(game, host);
    const ActionOutcome outcome =
        RunLoggedAction(game, host, {"re-applying of the packages", ""}, [&](Host& told) {
          std::optional<StagedReapply> staged = StageReapply(game, told, Transaction::Mode::Commit);
          if (!staged) return ActionOutcome::Halted;
          // Nothing was changed: unfit stays empty, so the loop below has nothing to remove
          // either.
          if (!staged->tx) return ActionOutcome::Done;
          // Copied out because staged ends with the lambda while the removals need the list after
          // it.
          unfit = staged->unfit;
          std::vector<std::string> notes = staged->notes;
          if (!unfit.empty()) notes.push_back(UnfitText(unfit));
          std::string done = "Packages re-applied onto the updated game:";
          for (const auto& path : staged->changed) done += "\r\n- " + ShownName(path);
          CommitAndTell(*staged->tx, cycle, told, notes, done);
          return ActionOutcome::Done;
        });
    if (outcome == ActionOutcome::Halted) return outcome;
  }
  // What remains of a package that no longer fits comes off as a removal does.
  for (const auto& [package, why] : unfit) {
    const Path path = JoinFixed(game.InstalledFolder(), package);
    if (!FileExists(path)) continue;
    // A halted removal ends the loop. The committed re-apply stays, and the remaining unfit
    // packages stay installed with their shortened records.
    if (UninstallPackageFile(cycle, host, path, RemovalScope::Everything) ==
        ActionOutcome::Halted) {
      return ActionOutcome::Halted;
    }
  }
  return ActionOutcome::Done;
}

// Nothing means that staging failed, and an empty list that there is nothing to re-apply. The
// transaction is never committed here; its records are the plan.
std::optional<std::vector<StepRecord>> PlanReapply(ArchiveCycle& cycle, Host& host) {
  const GameFolder& game = cycle.Game();
  FolderLock lock(game);
  std::optional<StagedReapply> staged = StageReapply(game, host, Transaction::Mode::PlanOnly);
  if (!staged) return std::nullopt;
  if (!staged->tx) return std::vector<StepRecord>{};
  std::vector<StepRecord> steps = staged->tx->Records();
  // Notes and unfit packages have no step in the transaction, so they are added as Leave steps
  // that carry only their text.
  for (const auto& note : staged->notes)
    steps.push_back({StepRecord::Kind::Leave, "", "", note, {}});
  for (const auto& one : staged->unfit) {
    steps.push_back({StepRecord::Kind::Leave, "", "", UnfitText({one}), {}});
  }
  return steps;
}

}  // namespace orvane
