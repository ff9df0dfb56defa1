#include "removal/uninstall_package.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "action/halts.h"
#include "archive/archive.h"
#include "base/text.h"
#include "action/action.h"
#include "package/archive_members.h"
#include "package/content_id.h"
#include "originals/originals.h"
#include "package/package.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "profile/line_endings.h"
#include "record/install_record.h"
#include "removal/archive_reversal.h"
#include "removal/recorded_removal.h"
#include "transaction/transaction.h"

namespace orvane {
namespace {

constexpr std::string_view kMissingMemberText =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\n"
    "UnInstallation Halted!";
// What the removal will do, from the package as checked.
struct RemovalPlan {
  std::vector<std::string> patchResults;  // field 1 of each [Patch] entry
  std::vector<std::string> files;
  const std::vector<EditLine>* iniLines = nullptr;  // null or empty: the main archive stays shut
  bool removesContentIds = false;                   // "AddID" present and not "0"
  std::vector<const LanguageSection*> languages;    // those with a line1
};

// The lines that the removal could not carry out; a files-only removal needs only
// its [Patch] and [Files] lines.
std::vector<PackageProblem> RemovalProblems(const GameFolder& game, const Package& package,
                                            RemovalScope scope) {
  std::vector<PackageProblem> problems;
  for (auto& problem : CheckForRemoval(package)) {
    // A file that is no package is refused whatever the scope: it would report a
    // removal of nothing.
    if (scope == RemovalScope::Everything || problem.section.empty() ||
        problem.section == "Patch" || problem.section == "Files") {
      problems.push_back(std::move(problem));
    }
  }
  for (const auto& line : package.files) {
    const std::string_view name = line.name;
    if (!SafeJoin(game.AssetFolder(), name) || !SafeJoin(game.PendingFolder(), name)) {
      problems.push_back(
          {"Files", std::string(line.key),
           "shipped file " + Quoted(name) +
               " is not a plain relative name (absolute, a drive, \"..\" or empty)"});
    }
  }
  return problems;
}

RemovalPlan PlanOf(const Package& package, RemovalScope scope) {
  RemovalPlan plan;
  for (const auto& line : package.patch) {
    plan.patchResults.push_back(SplitFields(TrimSpaces(line.value)).at(1));
  }
  for (const auto& line : package.files) plan.files.emplace_back(line.name);
  if (scope == RemovalScope::FilesOnly) return plan;
  plan.iniLines = &package.ini;
  plan.removesContentIds = !package.addId.empty() && package.addId != "0";
  for (const auto& language : package.languages) {
    if (!language.numberedList.empty()) plan.languages.push_back(&language);
  }
  return plan;
}

bool TouchesMainArchive(const RemovalPlan& plan) {
  return plan.iniLines && !plan.iniLines->empty();
}

// The archives the removal reverts, the main one first: the lines of each.
std::vector<ArchiveLines> RevertedArchives(const RemovalPlan& plan) {
  std::vector<ArchiveLines> archives;
  if (TouchesMainArchive(plan)) archives.push_back({nullptr, plan.iniLines});
  for (const LanguageSection* language : plan.languages) {
    archives.push_back({language, &language->numberedList});
  }
  return archives;
}

// The files as the removal's steps will have left them, so that each step is
// decided as it would be when the steps before it had run.
class PlannedFiles {
 public:
  bool Exists(const Path& path) const {
    const auto it = overlay_.find(PathToBytes(path));
    return it != overlay_.end() ? it->second : FileExists(path);
  }
  void Set(const Path& path, bool exists) { overlay_[PathToBytes(path)] = exists; }

 private:
  std::map<std::string, bool> overlay_;
};

// The asset file steps: patched assets go, shipped files return to the pending
// folder, the game's kept assets come back. An asset that comes back is never
// deleted or moved away first: its original is renamed over it (a shipped file is
// first kept aside by a link), so that the game has it at every instant.
void PlanAssetSteps(Transaction& tx, Host& host, const RemovalPlan& plan,
                    const std::string& packageName) {
  const GameFolder& game = tx.Game();
  PlannedFiles files;
  std::vector<std::string> names = plan.patchResults;
  names.insert(names.end(), plan.files.begin(), plan.files.end());
  // The assets whose originals come back: kept copies there now.
  auto restored = [&](const std::string& name) {
    const auto backup = AssetBackupPath(game, packageName, name);
    return backup && FileExists(*backup);
  };
  std::map<std::string, Path> setAside;  // asset -> shipped file kept in the staging area
  std::map<std::string, Path> returnTo;  // asset -> where that shipped file goes
  for (std::size_t i = 0; i < plan.patchResults.size(); ++i) {
    const std::string& name = plan.patchResults[i];
    host.Progress("Removing patched assets " + std::to_string(i + 1) + " of " +
                  std::to_string(plan.patchResults.size()));
    const auto asset = SafeJoin(game.AssetFolder(), name);
    if (!asset || !files.Exists(*asset)) continue;
    if (!restored(name)) tx.Delete(*asset, "patched");
    files.Set(*asset, false);
  }
  if (!plan.files.empty()) host.Progress("Returning shipped files");
  for (const auto& name : plan.files) {
    const auto asset = SafeJoin(game.AssetFolder(), name);
    const auto pending = SafeJoin(game.PendingFolder(), name);
    if (!asset || !pending || !files.Exists(*asset)) continue;
    if (restored(name) && !setAside.count(PathToBytes(*asset))) {
      const Path aside = tx.StagingPath("shipped");
      tx.Keep(*asset, aside, "set aside");
      setAside[PathToBytes(*asset)] = aside;
      returnTo[PathToBytes(*asset)] = *pending;
    } else {
      tx.Move(*asset, *pending, "shipped, back to the pending folder");
    }
    files.Set(*asset, false);
  }
  // Only now: a removal that stopped before this and ran again would otherwise take
  // the game's own assets for the package's (the journal now sees to that too).
  std::vector<Path> folders;
  for (const auto& name : names) {
    const auto backup = AssetBackupPath(game, packageName, name);
    const auto asset = SafeJoin(game.AssetFolder(), name);
    if (!backup || !asset || !files.Exists(*backup)) continue;
    tx.Move(*backup, *asset, "the game's asset, back");
    files.Set(*backup, false);
    files.Set(*asset, true);
    if (const auto it = setAside.find(PathToBytes(*asset)); it != setAside.end()) {
      tx.Move(it->second, returnTo[it->first], "shipped, back to the pending folder");
      setAside.erase(it);
    }
    // Deepest first; a folder that still holds something stays, and so do its parents.
    const Path packageFolder = *SafeJoin(game.BackupFolder(), packageName);
    std::vector<Path> chain{packageFolder};
    for (const auto& part : backup->parent_path().lexically_relative(packageFolder)) {
      if (part != ".") chain.push_back(chain.back() / part);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) folders.push_back(*it);
  }
  for (const auto& folder : folders) tx.RemoveFolderIfEmpty(folder);
}

// The package file and its preview go back to the pending folder, replacing files
// of the same names there; a pending preview goes also when the package has none.
void ReturnPackage(Transaction& tx, const Path& packagePath) {
  const GameFolder& game = tx.Game();
  const std::string name = PathToBytes(packagePath.filename());
  const Path pendingPreview = JoinFixed(game.PendingFolder(), name + ".jpg");
  const Path installedPreview = JoinFixed(packagePath.parent_path(), name + ".jpg");
  tx.Move(packagePath, JoinFixed(game.PendingFolder(), name), "the package");
  if (FileExists(installedPreview)) {
    tx.Move(installedPreview, pendingPreview, "its preview");
  } else if (FileExists(pendingPreview)) {
    tx.Delete(pendingPreview, "a preview of another package of that name");
  }
}

// A removal staged whole: every change is a step of tx, nothing in the game changed.
struct StagedRemoval {
  std::unique_ptr<Transaction> tx;
  std::string packageName;
  std::vector<ArchiveImage> images;  // the reverted archives, as read before the edits
  std::vector<std::string> notes;    // what it leaves as it is, a sentence each
};

// The action as the log and a recovery name it.
ActionName Removal(std::string packageName, RemovalScope scope) {
  return {scope == RemovalScope::FilesOnly ? "files-only removal" : "removal",
          std::move(packageName)};
}

StagedRemoval NewRemoval(const GameFolder& game, std::string packageName, RemovalScope scope,
                         Transaction::Mode mode) {
  StagedRemoval staged;
  staged.packageName = std::move(packageName);
  staged.tx = std::make_unique<Transaction>(game, Removal(staged.packageName, scope), mode);
  return staged;
}

// With an install record, the removal undoes what the record says the install did.
std::optional<StagedRemoval> StageRecordedRemoval(const GameFolder& game, Host& host,
                                                  const InstallRecord& record,
                                                  RemovalScope scope, Transaction::Mode mode) {
  StagedRemoval staged = NewRemoval(game, record.package, scope, mode);
  RecordIndex index = RecordIndex::Load(game);
  if (PlanRecordedRemoval(*staged.tx, host, record, index, scope, staged.notes) ==
      ActionOutcome::Halted) {
    return std::nullopt;
  }
  return staged;
}

// Without a record, the removal takes out what the package's lines say.
std::optional<StagedRemoval> StageRemovalByLines(ArchiveCycle& cycle, Host& host,
                                                 const Package& package, RemovalScope scope,
                                                 Transaction::Mode mode) {
  const GameFolder& game = cycle.Game();
  if (const auto problems = RemovalProblems(game, package, scope); !problems.empty()) {
    host.ShowMessage(DescribeProblems(package.path, problems) + std::string(kRemovalHaltedEnd),
                     kPackageError, Icon::Critical);
    return std::nullopt;
  }
  const RemovalPlan plan = PlanOf(package, scope);
  const std::vector<ArchiveLines> reverted = RevertedArchives(plan);
  LoadedArchives archives = LoadArchives(
      ArchiveNeedsFor(game, reverted, plan.removesContentIds ? "[ini] AddID" : ""));
  if (!ArchivesReady(host, archives.check, kMissingMemberText, kRemovalHaltedEnd)) return std::nullopt;

  StagedRemoval staged = NewRemoval(game, package.FileName(), scope, mode);
  Transaction& tx = *staged.tx;
  PlanAssetSteps(tx, host, plan, staged.packageName);
  // Which files the records name: their summaries say it, without parsing every record.
  const std::vector<InstallRecord> records =
      reverted.empty() ? std::vector<InstallRecord>{} : RecordIndex::Load(game).Summaries();
  for (std::size_t i = 0; i < reverted.size(); ++i) {
    ArchiveImage& archive = archives.images[i];
    const LanguageSection* language = reverted[i].language;
    host.Progress(language ? "Reverting the localized archive " + language->code
                           : std::string("Reverting the configuration archive"));
    const ActionOutcome outcome =
        language ? RevertLanguageArchive(archive, *language) : RevertMainArchive(archive, package);
    if (outcome == ActionOutcome::Halted) {
      static_cast<void>(HaltForMissingMember(host, kMissingMemberText));
      return std::nullopt;
    }
  }
  std::vector<const ArchiveImage*> images;
  std::vector<std::string_view> createdSections;
  for (std::size_t i = 0; i < reverted.size(); ++i) {
    images.push_back(&archives.images[i]);
    createdSections.push_back(reverted[i].language ? std::string_view()
                                                   : std::string_view(package.createSection));
  }
  if (images.size() > 1)
    host.Progress("Compressing " + std::to_string(images.size()) + " archives");
  const std::vector<std::string> encoded = cycle.EncodeAll(images, createdSections);
  for (std::size_t i = 0; i < reverted.size(); ++i) {
    const LanguageSection* language = reverted[i].language;
    const Path target = language ? game.LanguageArchive(language->code) : game.MainArchive();
    tx.Replace(
        tx.Stage(OriginalIfSame(game, target, encoded[i], records)), target,
        Counted(reverted[i].lines->size(), "[" + reverted[i].Section() + "] line") + " taken out",
        images[i]->ChangedMembers());
  }
  staged.images = std::move(archives.images);
  return staged;
}

// Reads the package and stages every change of its removal, the package's return to
// the pending folder last. nullopt once the person has been told why it halts. A plan
// only (mode PlanOnly) stages no file.
std::optional<StagedRemoval> StageRemoval(ArchiveCycle& cycle, Host& host,
                                          const Path& packagePath, std::string_view text,
                                          RemovalScope scope, Transaction::Mode mode) {
  host.Progress("Checking the package");
  const Package package = ParsePackage(packagePath, text);
  const auto record = ReadRecord(cycle.Game(), package.FileName());
  std::optional<StagedRemoval> staged =
      record ? StageRecordedRemoval(cycle.Game(), host, *record, scope, mode)
             : StageRemovalByLines(cycle, host, package, scope, mode);
  if (staged) {
    ReturnPackage(*staged->tx, packagePath);
    ForgetPackage(*staged->tx, PathToBytes(packagePath.filename()));
  }
  return staged;
}

ActionOutcome UninstallLocked(ArchiveCycle& cycle, Host& host, const Path& packagePath,
                              std::string_view text, RemovalScope scope) {
  std::optional<StagedRemoval> staged =
      StageRemoval(cycle, host, packagePath, text, scope, Transaction::Mode::Commit);
  if (!staged) return ActionOutcome::Halted;
  host.Progress("Returning the package");
  for (const auto& archive : staged->images) archive.CheckUnchanged();
  CommitAndTell(*staged->tx, cycle, host, staged->notes, staged->packageName + " UnInstalled!");
  return ActionOutcome::Done;
}

}  // namespace

ActionOutcome UninstallPackage(ArchiveCycle& cycle, Host& host, const Path& packagePath,
                               RemovalScope scope) {
  FolderLock lock(cycle.Game());
  RecoverBeforeAction(cycle.Game(), host);
  return RunLoggedAction(
      cycle.Game(), host, Removal(PathToBytes(packagePath.filename()), scope), [&](Host& told) {
        return UninstallLocked(cycle, told, packagePath, ReadPackageText(packagePath, "remove"),
                               scope);
      });
}

ActionOutcome UninstallPackageFile(ArchiveCycle& cycle, Host& host, const Path& packagePath,
                                   RemovalScope scope) {
  FolderLock lock(cycle.Game());
  RecoverBeforeAction(cycle.Game(), host);
  return RunLoggedAction(
      cycle.Game(), host, Removal(PathToBytes(packagePath.filename()), scope), [&](Host& told) {
        const std::string text = NormalizedLineEndings(ReadPackageText(packagePath, "remove"));
        // Only a file the package check accepts is rewritten.
        if (CheckForRemoval(ParsePackage(packagePath, text)).empty()) {
          NormalizeLineEndings(packagePath);
        }
        return UninstallLocked(cycle, told, packagePath, text, scope);
      });
}

std::optional<std::vector<StepRecord>> PlanUninstall(ArchiveCycle& cycle, Host& host,
                                                     const Path& packagePath, RemovalScope scope) {
  FolderLock lock(cycle.Game());
  const std::string text = NormalizedLineEndings(ReadPackageText(packagePath, "remove"));
  const std::optional<StagedRemoval> staged =
      StageRemoval(cycle, host, packagePath, text, scope, Transaction::Mode::PlanOnly);
  if (!staged) return std::nullopt;
  std::vector<StepRecord> steps = staged->tx->Records();
  for (const auto& note : staged->notes) steps.push_back({StepRecord::Kind::Leave, "", "", note, {}});
  return steps;
}

}  // namespace orvane
