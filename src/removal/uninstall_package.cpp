#include "removal/uninstall_package.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "base/text.h"
#include "package/archive_members.h"
#include "package/content_id.h"
#include "package/package.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "profile/line_endings.h"
#include "removal/archive_reversal.h"

namespace orvane {
namespace {

constexpr std::string_view kMissingMemberText =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\n"
    "UnInstallation Halted!";
constexpr std::string_view kHaltedEnd = "\r\n\r\nUnInstallation Halted!";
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
    if (scope == RemovalScope::Everything || problem.section == "Patch" ||
        problem.section == "Files") {
      problems.push_back(std::move(problem));
    }
  }
  for (const auto& line : package.files) {
    const std::string& name = line.name;
    if (!SafeJoin(game.AssetFolder(), name) || !SafeJoin(game.PendingFolder(), name)) {
      problems.push_back(
          {"Files", line.key,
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
  for (const auto& line : package.files) plan.files.push_back(line.name);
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

// Refuses the package, before anything is changed, when an archive to revert is
// missing or damaged or a line names a member that its archive does not hold.
bool CheckArchives(const GameFolder& game, Host& host, const RemovalPlan& plan) {
  std::vector<ArchiveNeed> needs;
  if (TouchesMainArchive(plan)) {
    ArchiveNeed main{game.MainArchive(), "\\config\\coalesced.ini", {}};
    for (const auto& line : *plan.iniLines) main.members.push_back(line.Member());
    if (plan.removesContentIds) main.members.emplace_back(kContentIdMember);
    needs.push_back(std::move(main));
  }
  for (const LanguageSection* language : plan.languages) {
    ArchiveNeed need{
        game.LanguageArchive(language->code), "\\localization\\coalesced." + language->code, {}};
    for (const auto& line : language->numberedList) need.members.push_back(line.Member());
    needs.push_back(std::move(need));
  }
  return ArchivesReady(host, CheckArchives(needs), kMissingMemberText, kHaltedEnd);
}

void DeletePatchedAssets(const GameFolder& game, Host& host, const RemovalPlan& plan) {
  for (std::size_t i = 0; i < plan.patchResults.size(); ++i) {
    host.Progress("Removing patched assets " + std::to_string(i + 1) + " of " +
                  std::to_string(plan.patchResults.size()));
    const auto asset = SafeJoin(game.AssetFolder(), plan.patchResults[i]);
    if (asset) RemoveFileIfPresent(*asset);
  }
}

void ReturnShippedFiles(const GameFolder& game, const RemovalPlan& plan) {
  const Path pendingFolder = game.PendingFolder();
  for (const auto& name : plan.files) {
    const auto asset = SafeJoin(game.AssetFolder(), name);
    if (!asset || !FileExists(*asset)) continue;
    if (const auto existing = SafeJoin(pendingFolder, name)) RemoveFileIfPresent(*existing);
    const auto pending = SafeJoin(pendingFolder, name);
    if (!pending) continue;
    // The install took the file from here; a sub-folder may have gone since.
    MakeParentFolders(pendingFolder, *pending);
    MoveFileTo(*asset, *pending);
  }
}

// The game's assets that the install replaced go back from the package's backup
// folder, replacing what the passes before left; then its emptied folders go.
void RestoreOriginals(const GameFolder& game, const std::string& packageName,
                      const RemovalPlan& plan) {
  const auto packageFolder = SafeJoin(game.BackupFolder(), packageName);
  if (!packageFolder || !FolderExists(*packageFolder)) return;
  std::vector<std::string> names = plan.patchResults;
  names.insert(names.end(), plan.files.begin(), plan.files.end());
  std::vector<Path> restored;
  for (const auto& name : names) {
    const auto backup = AssetBackupPath(game, packageName, name);
    const auto asset = SafeJoin(game.AssetFolder(), name);
    if (!backup || !asset || !FileExists(*backup)) continue;
    MakeParentFolders(game.AssetFolder(), *asset);
    MoveFileTo(*backup, *asset);
    restored.push_back(*backup);
  }
  // Deepest first; a folder that still holds something stays, and so do its parents.
  for (const Path& backup : restored) {
    std::vector<Path> folders{*packageFolder};
    for (const auto& part : backup.parent_path().lexically_relative(*packageFolder)) {
      if (part != ".") folders.push_back(folders.back() / part);
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      if (!FolderExists(*it) || !RemoveFolder(*it)) break;
    }
  }
}

// The package file and its preview go back to the pending folder, replacing files
// of the same names there; a pending preview goes also when the package has none.
void ReturnPackage(const GameFolder& game, const Path& packagePath) {
  const std::string name = PathToBytes(packagePath.filename());
  const Path pendingFolder = game.PendingFolder();
  if (!FolderExists(pendingFolder)) MakeFolder(pendingFolder);
  RemoveFileIfPresent(JoinFixed(pendingFolder, name));
  MoveFileTo(packagePath, JoinFixed(pendingFolder, name));
  RemoveFileIfPresent(JoinFixed(pendingFolder, name + ".jpg"));
  const Path installedPreview = JoinFixed(packagePath.parent_path(), name + ".jpg");
  if (FileExists(installedPreview)) {
    MoveFileTo(installedPreview, JoinFixed(pendingFolder, name + ".jpg"));
  }
}

ActionOutcome UninstallLocked(ArchiveCycle& cycle, Host& host, const Path& packagePath,
                              RemovalScope scope) {
  const GameFolder& game = cycle.Game();
  if (!FileExists(packagePath)) {
    throw Error::OnPath("Cannot remove", packagePath, "the package file does not exist");
  }
  host.Progress("Checking the package");
  const Package package = LoadPackage(packagePath);
  if (const auto problems = RemovalProblems(game, package, scope); !problems.empty()) {
    host.ShowMessage(DescribeProblems(packagePath, problems) + std::string(kHaltedEnd),
                     kPackageError, Icon::Critical);
    return ActionOutcome::Halted;
  }
  const RemovalPlan plan = PlanOf(package, scope);
  if (scope == RemovalScope::Everything && !CheckArchives(game, host, plan)) {
    return ActionOutcome::Halted;
  }

  DeletePatchedAssets(game, host, plan);
  if (!plan.files.empty()) {
    host.Progress("Returning shipped files");
    ReturnShippedFiles(game, plan);
  }
  if (TouchesMainArchive(plan)) {
    host.Progress("Reverting the configuration archive");
    if (RevertMainArchive(cycle, package) == ActionOutcome::Halted) {
      return HaltForMissingMember(host, kMissingMemberText);
    }
  }
  for (const LanguageSection* language : plan.languages) {
    host.Progress("Reverting the localized archive " + language->code);
    if (RevertLanguageArchive(cycle, *language) == ActionOutcome::Halted) {
      return HaltForMissingMember(host, kMissingMemberText);
    }
  }
  // Only now: a removal that stops before this and is run again would otherwise
  // take the game's own assets for the package's.
  RestoreOriginals(game, PathToBytes(packagePath.filename()), plan);
  cycle.ClearWorkArea();
  host.Progress("Returning the package");
  ReturnPackage(game, packagePath);
  host.ShowMessage(PathToBytes(packagePath.filename()) + " UnInstalled!", kAppTitle, Icon::None);
  return ActionOutcome::Done;
}

}  // namespace

ActionOutcome UninstallPackage(ArchiveCycle& cycle, Host& host, const Path& packagePath,
                               RemovalScope scope) {
  FolderLock lock(cycle.Game());
  return UninstallLocked(cycle, host, packagePath, scope);
}

ActionOutcome UninstallPackageFile(ArchiveCycle& cycle, Host& host, const Path& packagePath,
                                   RemovalScope scope) {
  FolderLock lock(cycle.Game());
  NormalizeLineEndings(packagePath);
  return UninstallLocked(cycle, host, packagePath, scope);
}

}  // namespace orvane
