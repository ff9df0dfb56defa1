#include "install/install_package.h"

#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "base/text.h"
#include "install/content_ids.h"
#include "install/member_edits.h"
#include "package/archive_members.h"
#include "package/content_id.h"
#include "package/package.h"
#include "patching/patching.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "profile/line_endings.h"

namespace orvane {
namespace {

constexpr std::string_view kMissingMemberText =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\nInstallation Halted!";
constexpr std::string_view kHaltedEnd = "\r\n\r\nInstallation Halted!";
// Everything the install will do, from the package as checked (its lines are well
// formed).
struct InstallPlan {
  std::vector<PatchEntry> patches;
  std::vector<std::string> files;
  const std::vector<EditLine>& iniLines;          // line1, line2, ...; empty: no main archive pass
  const std::vector<std::string>& createSection;  // the anchor, then the sections to create
  const std::vector<std::string>& addId;
  std::vector<const LanguageSection*> languages;  // with entries, in LanguageCodes order
};

InstallPlan PlanOf(const Package& package) {
  InstallPlan plan{{}, {}, package.ini, package.createSectionFields, package.addIdNames, {}};
  for (const auto& line : package.patch) plan.patches.push_back(*line.entry);
  for (const auto& line : package.files) plan.files.push_back(line.name);
  for (const auto& language : package.languages) {
    if (!language.lines.empty()) plan.languages.push_back(&language);
  }
  return plan;
}

// Shipped or patched files whose folder under "\\asset\\" is missing: the move
// would fail part of the way.
std::vector<PackageProblem> FolderProblems(const GameFolder& game, const InstallPlan& plan) {
  std::vector<PackageProblem> problems;
  auto check = [&](const char* section, std::size_t index, const Path& target,
                   const std::string& name) {
    if (!FolderExists(target.parent_path())) {
      problems.push_back({section, "line" + std::to_string(index + 1),
                          "the folder of " + Quoted(name) + " does not exist in the asset folder"});
    }
  };
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    const PatchEntry& step = plan.patches[i];
    const auto source = SafeJoin(game.AssetFolder(), step.sourceAsset);
    const auto result = SafeJoin(game.AssetFolder(), step.resultAsset);
    const auto diff = SafeJoin(game.PendingFolder(), step.resultAsset + ".diff");
    if (source && result && diff && FileExists(*source) && FileExists(*diff)) {
      check("Patch", i, *result, step.resultAsset);
    }
  }
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const auto pending = SafeJoin(game.PendingFolder(), plan.files[i]);
    const auto asset = SafeJoin(game.AssetFolder(), plan.files[i]);
    if (pending && asset && FileExists(*pending)) check("Files", i, *asset, plan.files[i]);
  }
  return problems;
}

// A [Patch] entry replaces an asset of the game when its patch file is there and
// so is an asset of the result's name.
bool ReplacesAsset(const GameFolder& game, const PatchEntry& step) {
  const auto result = SafeJoin(game.AssetFolder(), step.resultAsset);
  const auto diff = SafeJoin(game.PendingFolder(), step.resultAsset + ".diff");
  return result && diff && FileExists(*result) && FileExists(*diff);
}

// A shipped file replaces an asset of the game of the same name.
bool ReplacesAsset(const GameFolder& game, const std::string& name) {
  const auto pending = SafeJoin(game.PendingFolder(), name);
  const auto asset = SafeJoin(game.AssetFolder(), name);
  return pending && asset && FileExists(*pending) && FileExists(*asset);
}

// The entries that replace an asset the game had before the install began (and not
// one that an earlier entry of this package made).
struct Replacements {
  std::vector<bool> patches;
  std::vector<bool> files;
};

Replacements ReplacementsOf(const GameFolder& game, const InstallPlan& plan) {
  Replacements replaced;
  for (const auto& step : plan.patches) replaced.patches.push_back(ReplacesAsset(game, step));
  for (const auto& name : plan.files) replaced.files.push_back(ReplacesAsset(game, name));
  return replaced;
}

// Assets the install would replace but could not keep a copy of.
std::vector<PackageProblem> BackupProblems(const GameFolder& game, const std::string& packageName,
                                           const InstallPlan& plan) {
  std::vector<PackageProblem> problems;
  auto check = [&](const char* section, std::size_t index, const std::string& name) {
    if (!AssetBackupPath(game, packageName, name)) {
      problems.push_back({section, "line" + std::to_string(index + 1),
                          "no copy of the asset " + Quoted(name) +
                              " can be kept under the package's name " + Quoted(packageName)});
    }
  };
  const Replacements replaced = ReplacementsOf(game, plan);
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    if (replaced.patches[i]) check("Patch", i, plan.patches[i].resultAsset);
  }
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (replaced.files[i]) check("Files", i, plan.files[i]);
  }
  return problems;
}

// Copies the game's asset to backup unless a copy is kept there already: the oldest
// copy is the game's own. The copy is whole before it takes the backup's name.
void KeepOriginal(const GameFolder& game, const Path& asset, const Path& backup) {
  if (FileExists(backup)) return;
  MakeParentFolders(game.Root(), backup);
  Path part = backup;
  part += ".orvane-part";
  CopyFileTo(asset, part);
  MoveFileTo(part, backup);
}

void ShowProblems(Host& host, const Package& package, const std::vector<PackageProblem>& problems) {
  host.ShowMessage(DescribeProblems(package.path, problems) + std::string(kHaltedEnd),
                   kPackageError, Icon::Critical);
}

// Refuses the package, before anything is changed, for every problem the install
// would otherwise run into part of the way. True when the install may go on.
bool CheckPlan(const GameFolder& game, Host& host, const Package& package,
               const InstallPlan& plan) {
  auto problems = FolderProblems(game, plan);
  for (auto& problem : BackupProblems(game, PathToBytes(package.path.filename()), plan)) {
    problems.push_back(std::move(problem));
  }
  if (!problems.empty()) {
    ShowProblems(host, package, problems);
    return false;
  }

  std::vector<ArchiveNeed> needs;
  if (!plan.iniLines.empty()) {
    ArchiveNeed main{game.MainArchive(), "\\config\\coalesced.ini", {}};
    for (const auto& line : plan.iniLines) main.members.push_back(line.Member());
    if (!plan.createSection.empty() || !plan.addId.empty()) {
      main.members.emplace_back(kContentIdMember);
    }
    needs.push_back(std::move(main));
  }
  for (const LanguageSection* language : plan.languages) {
    ArchiveNeed need{
        game.LanguageArchive(language->code), "\\localization\\coalesced." + language->code, {}};
    for (const auto& line : language->lines) need.members.push_back(line.Member());
    needs.push_back(std::move(need));
  }
  return ArchivesReady(host, CheckArchives(needs), kMissingMemberText, kHaltedEnd);
}

void PlaceShippedFiles(const GameFolder& game, const std::string& packageName,
                       const InstallPlan& plan, const Replacements& replaced) {
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const std::string& name = plan.files[i];
    const auto pending = SafeJoin(game.PendingFolder(), name);
    const auto asset = SafeJoin(game.AssetFolder(), name);
    if (!pending || !asset || !FileExists(*pending)) continue;
    // A copy rather than a move: the game keeps its asset until the rename below
    // replaces it in one step.
    if (replaced.files[i] && FileExists(*asset)) {
      KeepOriginal(game, *asset, *AssetBackupPath(game, packageName, name));
    }
    MoveFileTo(*pending, *asset);
  }
}

// line1, "CreateSection", line2 onward, "AddID", then the rebuild.
ActionOutcome MainArchivePass(ArchiveCycle& cycle, const InstallPlan& plan) {
  const GameFolder& game = cycle.Game();
  const Path work = game.WorkFolder();
  cycle.PrepareArchive(game.MainArchive());
  constexpr auto kHalted = ActionOutcome::Halted;
  if (ApplyEditLine(work, plan.iniLines.front().fields) == kHalted) return kHalted;
  if (!plan.createSection.empty() && CreateSections(work, plan.createSection) == kHalted) {
    return kHalted;
  }
  for (std::size_t i = 1; i < plan.iniLines.size(); ++i) {
    if (ApplyEditLine(work, plan.iniLines[i].fields) == kHalted) return kHalted;
  }
  if (!plan.addId.empty()) {
    const auto mk9game = ExistingMember(work, kContentIdMember);
    if (!mk9game) return kHalted;
    AssignContentIds(*mk9game, plan.addId);
  }
  cycle.RebuildArchive(game.MainArchive());
  return ActionOutcome::Done;
}

ActionOutcome LanguageArchivePass(ArchiveCycle& cycle, const LanguageSection& language) {
  const GameFolder& game = cycle.Game();
  const Path work = game.WorkFolder();
  const Path archive = game.LanguageArchive(language.code);
  cycle.PrepareArchive(archive);
  for (const auto& line : language.lines) {
    const ActionOutcome result = line.kind == EditKind::AnchoredDirective
                                     ? ApplyAnchoredLine(work, line.fields)
                                     : ApplyEditLine(work, line.fields);
    if (result == ActionOutcome::Halted) return result;
  }
  cycle.RebuildArchive(archive);
  return ActionOutcome::Done;
}

// The package file and its preview go to the installed folder, replacing a package
// of the same name there and its preview (also when the new one has none).
void FilePackage(const GameFolder& game, const Path& packagePath) {
  const std::string name = PathToBytes(packagePath.filename());
  const Path installedFolder = game.InstalledFolder();
  if (!FolderExists(installedFolder)) MakeFolder(installedFolder);
  const Path installed = JoinFixed(installedFolder, name);
  MoveFileTo(packagePath, installed);
  const Path installedPreview = JoinFixed(installedFolder, name + ".jpg");
  RemoveFileIfPresent(installedPreview);
  const Path pendingPreview = JoinFixed(packagePath.parent_path(), name + ".jpg");
  if (FileExists(pendingPreview)) MoveFileTo(pendingPreview, installedPreview);
}

ActionOutcome InstallLocked(ArchiveCycle& cycle, Host& host, const Path& packagePath) {
  const GameFolder& game = cycle.Game();
  if (!FileExists(packagePath)) {
    throw Error::OnPath("Cannot install", packagePath, "the package file does not exist");
  }
  host.Progress("Checking the package");
  const Package package = LoadPackage(packagePath);
  // A malformed package cannot be planned; its problems are reported first.
  if (const auto problems = CheckForInstall(package); !problems.empty()) {
    ShowProblems(host, package, problems);
    return ActionOutcome::Halted;
  }
  const InstallPlan plan = PlanOf(package);
  if (!CheckPlan(game, host, package, plan)) return ActionOutcome::Halted;

  const std::string packageName = PathToBytes(packagePath.filename());
  const Replacements replaced = ReplacementsOf(game, plan);
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    host.Progress("Patching assets " + std::to_string(i + 1) + " of " +
                  std::to_string(plan.patches.size()));
    const PatchEntry& step = plan.patches[i];
    if (replaced.patches[i]) {
      KeepOriginal(game, *SafeJoin(game.AssetFolder(), step.resultAsset),
                   *AssetBackupPath(game, packageName, step.resultAsset));
    }
    PatchAsset(game, host, step.sourceAsset, step.resultAsset, step.compressionFlag);
  }
  if (!plan.files.empty()) {
    host.Progress("Placing shipped files");
    PlaceShippedFiles(game, packageName, plan, replaced);
  }
  if (!plan.iniLines.empty()) {
    host.Progress("Editing the configuration archive");
    if (MainArchivePass(cycle, plan) == ActionOutcome::Halted) {
      return HaltForMissingMember(host, kMissingMemberText);
    }
  }
  for (const LanguageSection* language : plan.languages) {
    host.Progress("Editing the localized archive " + language->code);
    if (LanguageArchivePass(cycle, *language) == ActionOutcome::Halted) {
      return HaltForMissingMember(host, kMissingMemberText);
    }
  }
  cycle.ClearWorkArea();
  host.Progress("Filing the package");
  FilePackage(game, packagePath);
  host.ShowMessage(PathToBytes(packagePath.filename()) + " Installed!", kAppTitle, Icon::None);
  return ActionOutcome::Done;
}

}  // namespace

ActionOutcome InstallPackage(ArchiveCycle& cycle, Host& host, const Path& packagePath) {
  FolderLock lock(cycle.Game());
  return InstallLocked(cycle, host, packagePath);
}

ActionOutcome InstallPackageFile(ArchiveCycle& cycle, Host& host, const Path& packagePath) {
  FolderLock lock(cycle.Game());
  NormalizeLineEndings(packagePath);
  return InstallLocked(cycle, host, packagePath);
}

}  // namespace orvane
