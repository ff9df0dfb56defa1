#include "install/install_package.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/halts.h"
#include "archive/archive.h"
#include "archive/archive_image.h"
#include "base/parallel.h"
#include "base/text.h"
#include "install/content_ids.h"
#include "install/member_edits.h"
#include "install/recorded_edits.h"
#include "originals/originals.h"
#include "action/action.h"
#include "package/archive_members.h"
#include "package/content_id.h"
#include "package/package.h"
#include "patching/patching.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "profile/line_endings.h"
#include "record/install_record.h"
#include "record/record_index.h"
#include "transaction/transaction.h"

namespace orvane {
namespace {

constexpr std::string_view kMissingMemberText =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\nInstallation Halted!";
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
  for (const auto& line : package.files) plan.files.emplace_back(line.name);
  for (const auto& language : package.languages) {
    if (!language.lines.empty()) plan.languages.push_back(&language);
  }
  return plan;
}

std::string LineKey(std::size_t index) { return "line" + std::to_string(index + 1); }

// The lines the install could not carry out as written: a name that leaves its folder
// (checked with the package), a file that is not there, a folder that is missing, a
// tool that is missing. Each would otherwise stop the install part way or be passed
// over without a word.
std::vector<PackageProblem> FileProblems(const GameFolder& game, const InstallPlan& plan) {
  std::vector<PackageProblem> problems;
  // Names (letter case ignored) that an earlier [Patch] line of the package makes.
  std::vector<std::string> made;
  auto isMade = [&](const std::string& name) {
    for (const auto& m : made) {
      if (EqualsIgnoringCase(m, name)) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    const PatchEntry& step = plan.patches[i];
    const auto source = SafeJoin(game.AssetFolder(), step.sourceAsset);
    const auto result = SafeJoin(game.AssetFolder(), step.resultAsset);
    const auto diff = SafeJoin(game.PendingFolder(), step.resultAsset + ".diff");
    if (!source || !result || !diff) continue;
    // The tools work in their folder under the asset's names.
    for (const std::string* name : {&step.sourceAsset, &step.resultAsset}) {
      const std::string_view first = std::string_view(*name).substr(0, name->find_first_of("\\/"));
      for (std::string_view reserved :
           {kDecompressorName, kPatcherName, std::string_view("unpacked")}) {
        if (EqualsIgnoringCase(first, reserved)) {
          problems.push_back({"Patch", LineKey(i),
                              "the asset name " + Quoted(*name) +
                                  " is taken by the tools folder's own " + Quoted(reserved)});
        }
      }
    }
    if (!FileExists(*source) && !isMade(step.sourceAsset)) {
      problems.push_back(
          {"Patch", LineKey(i),
           "the asset " + Quoted(step.sourceAsset) + " to patch is not in the asset folder"});
    }
    if (!FileExists(*diff)) {
      problems.push_back({"Patch", LineKey(i),
                          "the patch file " + Quoted(step.resultAsset + ".diff") +
                              " is not in the pending folder"});
    }
    if (!FolderExists(result->parent_path())) {
      problems.push_back(
          {"Patch", LineKey(i),
           "the folder of " + Quoted(step.resultAsset) + " does not exist in the asset folder"});
    }
    made.push_back(step.resultAsset);
  }
  if (!plan.patches.empty()) {
    for (std::string_view tool : {kDecompressorName, kPatcherName}) {
      const Path file = JoinFixed(game.ToolsFolder(), tool);
      if (!FileExists(file)) {
        problems.push_back({"Patch", "",
                            "the tool " + Quoted(tool) + " is not in the tools folder " +
                                Quoted(ShownName("\\dlc\\tools\\"))});
      } else if (auto why = CannotRunHere(file)) {
        problems.push_back({"Patch", "", std::move(*why)});
      }
    }
  }
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const auto pending = SafeJoin(game.PendingFolder(), plan.files[i]);
    const auto asset = SafeJoin(game.AssetFolder(), plan.files[i]);
    if (!pending || !asset) continue;
    if (!FileExists(*pending)) {
      problems.push_back(
          {"Files", LineKey(i),
           "the shipped file " + Quoted(plan.files[i]) + " is not in the pending folder"});
    } else if (!FolderExists(asset->parent_path())) {
      problems.push_back(
          {"Files", LineKey(i),
           "the folder of " + Quoted(plan.files[i]) + " does not exist in the asset folder"});
    }
  }
  return problems;
}

// The entries that replace an asset the game had before the install began (and not
// one that an earlier entry of this package made).
struct Replacements {
  std::vector<bool> patches;
  std::vector<bool> files;
};

Replacements ReplacementsOf(const GameFolder& game, const InstallPlan& plan) {
  Replacements replaced;
  for (const auto& step : plan.patches) {
    const auto result = SafeJoin(game.AssetFolder(), step.resultAsset);
    replaced.patches.push_back(result && FileExists(*result));
  }
  for (const auto& name : plan.files) {
    const auto asset = SafeJoin(game.AssetFolder(), name);
    replaced.files.push_back(asset && FileExists(*asset));
  }
  return replaced;
}

// Assets the install would replace but could not keep a copy of.
std::vector<PackageProblem> BackupProblems(const GameFolder& game, const std::string& packageName,
                                           const InstallPlan& plan, const Replacements& replaced) {
  std::vector<PackageProblem> problems;
  auto check = [&](const char* section, std::size_t index, const std::string& name) {
    if (!AssetBackupPath(game, packageName, name)) {
      problems.push_back({section, LineKey(index),
                          "no copy of the asset " + Quoted(name) +
                              " can be kept under the package's name " + Quoted(packageName)});
    }
  };
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    if (replaced.patches[i]) check("Patch", i, plan.patches[i].resultAsset);
  }
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (replaced.files[i]) check("Files", i, plan.files[i]);
  }
  return problems;
}

void ShowProblems(Host& host, const Package& package, const std::vector<PackageProblem>& problems) {
  host.ShowMessage(DescribeProblems(package.path, problems) + std::string(kInstallHaltedEnd),
                   kPackageError, Icon::Critical);
}

// The archives the install edits, the main one first: the lines of each.
std::vector<ArchiveLines> EditedArchives(const InstallPlan& plan) {
  std::vector<ArchiveLines> archives;
  if (!plan.iniLines.empty()) archives.push_back({nullptr, &plan.iniLines});
  for (const LanguageSection* language : plan.languages) {
    archives.push_back({language, &language->lines});
  }
  return archives;
}

std::vector<ArchiveNeed> ArchiveNeeds(const GameFolder& game, const InstallPlan& plan) {
  std::string_view contentIdLine;
  if (!plan.createSection.empty() || !plan.addId.empty()) {
    contentIdLine = plan.addId.empty() ? "[ini] CreateSection" : "[ini] AddID";
  }
  return ArchiveNeedsFor(game, EditedArchives(plan), contentIdLine);
}

// "Editing the configuration archive: line 400 of 1,000", now and then.
class LineProgress {
 public:
  LineProgress(Host& host, std::string stage, std::size_t total)
      : host_(host), stage_(std::move(stage)), total_(total) {
    host_.Progress(stage_);
  }
  void Line(std::size_t done) {
    if (total_ < 200 || done % 100 != 0) return;
    host_.Progress(stage_ + ": line " + Grouped(done) + " of " + Grouped(total_));
  }

 private:
  static std::string Grouped(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
      out.push_back(digits[i]);
    }
    return out;
  }
  Host& host_;
  std::string stage_;
  std::size_t total_;
};

// line1, "CreateSection", line2 onward, "AddID".
ActionOutcome EditMainArchive(Host& host, RecordingEdits& edits, const InstallPlan& plan) {
  LineProgress progress(host, "Editing the configuration archive", plan.iniLines.size());
  constexpr auto kHalted = ActionOutcome::Halted;
  if (edits.EditLine(plan.iniLines.front()) == kHalted) return kHalted;
  if (!plan.createSection.empty() && edits.CreateSections(plan.createSection) == kHalted) {
    return kHalted;
  }
  for (std::size_t i = 1; i < plan.iniLines.size(); ++i) {
    if (edits.EditLine(plan.iniLines[i]) == kHalted) return kHalted;
    progress.Line(i + 1);
  }
  if (!plan.addId.empty()) edits.AssignContentIds(plan.addId);
  return ActionOutcome::Done;
}

ActionOutcome EditLanguageArchive(Host& host, RecordingEdits& edits,
                                  const LanguageSection& language) {
  LineProgress progress(host, "Editing the localized archive " + language.code,
                        language.lines.size());
  for (std::size_t i = 0; i < language.lines.size(); ++i) {
    const EditLine& line = language.lines[i];
    const ActionOutcome result = line.kind == EditKind::AnchoredDirective
                                     ? edits.AnchoredLine(line)
                                     : edits.EditLine(line);
    if (result == ActionOutcome::Halted) return result;
    progress.Line(i + 1);
  }
  return ActionOutcome::Done;
}

// What the record says of an asset the install places; a later line of the package
// that places the same asset again only changes what was placed.
void NoteAsset(InstallRecord& record, const GameFolder& game, RecordedAsset::Source source,
               const std::string& name, bool replaced, std::string_view placed) {
  for (auto& a : record.assets) {
    if (!EqualsIgnoringCase(a.name, name)) continue;
    a.source = source;
    a.size = placed.size();
    a.crc = Crc32(placed);
    return;
  }
  RecordedAsset a;
  a.source = source;
  a.name = name;
  a.replaced = replaced;
  if (replaced) {
    a.kept = ReplaceAll(
        PathToBytes(AssetBackupPath(game, record.package, name)->lexically_relative(game.Root())),
        "/", "\\");
  }
  a.size = placed.size();
  a.crc = Crc32(placed);
  record.assets.push_back(std::move(a));
}

// Makes every patched asset in the staging area, in the package's order; a line
// whose source an earlier line makes patches that line's result.
void StagePatches(Transaction& tx, Host& host, const InstallPlan& plan,
                  const Replacements& replaced, const std::string& packageName,
                  InstallRecord& record) {
  const GameFolder& game = tx.Game();
  std::vector<std::pair<std::string, Path>> staged;  // result name, staged file
  auto stagedAs = [&](const std::string& name) -> const Path* {
    for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
      if (EqualsIgnoringCase(it->first, name)) return &it->second;
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < plan.patches.size(); ++i) {
    const PatchEntry& step = plan.patches[i];
    host.Progress("Patching assets " + std::to_string(i + 1) + " of " +
                  std::to_string(plan.patches.size()));
    const Path target = *SafeJoin(game.AssetFolder(), step.resultAsset);
    if (replaced.patches[i]) {
      tx.Keep(target, *AssetBackupPath(game, packageName, step.resultAsset),
              "the game's asset, put back on removal");
    }
    const Path* earlier = stagedAs(step.sourceAsset);
    const Path source = earlier ? *earlier : *SafeJoin(game.AssetFolder(), step.sourceAsset);
    const Path output = tx.StagingPath("asset");
    if (!tx.PlanOnly()) {
      tx.NoteScratch(PatchWorkFiles(game, step.sourceAsset, step.resultAsset));
      int status = -1;
      const PatchResult made = PatchAssetTo(game, host, source, step.sourceAsset, step.resultAsset,
                                            step.compressionFlag, output, &status);
      if (made != PatchResult::Made) {
        const bool unpacking =
            made == PatchResult::NoDecompressorOutput || made == PatchResult::DecompressorFailed;
        const bool failed =
            made == PatchResult::DecompressorFailed || made == PatchResult::PatcherFailed;
        const std::string_view tool = unpacking ? kDecompressorName : kPatcherName;
        const std::string what =
            !failed       ? " made nothing for the asset "
            : status >= 0 ? " ended with exit status " + std::to_string(status) + " for the asset "
                          : std::string(" ended with an error for the asset ");
        throw Error("[Patch] " + LineKey(i) + ": " + std::string(tool) + what +
                    Quoted(step.resultAsset) +
                    "; nothing in the game was changed.\r\n\r\nInstallation Halted!");
      }
    }
    staged.emplace_back(step.resultAsset, output);
    tx.Replace(output, target, "patched from " + step.sourceAsset);
    NoteAsset(record, game, RecordedAsset::Source::Patched, step.resultAsset, replaced.patches[i],
              tx.PlanOnly() ? std::string() : tx.Adopt(output));
  }
}

// The package file and its preview go to the installed folder, replacing a package
// of the same name there and its preview (also when the new one has none).
void FilePackage(Transaction& tx, const Path& packagePath) {
  const GameFolder& game = tx.Game();
  const std::string name = PathToBytes(packagePath.filename());
  const auto joined = JoinFixedNames(game.InstalledFolder(), {name, name + ".jpg"});
  const Path& installed = joined[0];
  const Path& installedPreview = joined[1];
  const Path pendingPreview = JoinFixed(packagePath.parent_path(), name + ".jpg");
  tx.Move(packagePath, installed, "the package");
  if (FileExists(pendingPreview)) {
    tx.Move(pendingPreview, installedPreview, "its preview");
  } else if (FileExists(installedPreview)) {
    tx.Delete(installedPreview, "the preview of the package it replaces");
  }
}

ActionName Installation(const Path& packagePath) {
  return {"installation", PathToBytes(packagePath.filename())};
}

// What checking a package gives: the package and everything the install will do.
// The plan refers into the package, so the two stay together where they were made.
struct CheckedInstall {
  explicit CheckedInstall(Package checkedPackage)
      : package(std::move(checkedPackage)), plan(PlanOf(package)) {}
  CheckedInstall(const CheckedInstall&) = delete;
  CheckedInstall& operator=(const CheckedInstall&) = delete;

  Package package;
  InstallPlan plan;
  Replacements replaced{};
  std::vector<ArchiveNeed> needs{};
  LoadedArchives archives{};
};

// Every check before anything is staged: the package's lines, the files it names,
// where the game's assets will be kept, the archives and their members. Null once
// the person has been told why the install halts.
std::unique_ptr<CheckedInstall> CheckInstall(const GameFolder& game, Host& host,
                                             Package package) {
  host.Progress("Checking the package");
  // A malformed package cannot be planned; its problems are reported first.
  if (const auto problems = CheckForInstall(package); !problems.empty()) {
    ShowProblems(host, package, problems);
    return nullptr;
  }
  auto checked = std::make_unique<CheckedInstall>(std::move(package));
  const InstallPlan& plan = checked->plan;
  checked->replaced = ReplacementsOf(game, plan);
  auto problems = FileProblems(game, plan);
  for (auto& problem :
       BackupProblems(game, checked->package.FileName(), plan, checked->replaced)) {
    problems.push_back(std::move(problem));
  }
  if (!problems.empty()) {
    ShowProblems(host, checked->package, problems);
    return nullptr;
  }
  checked->needs = ArchiveNeeds(game, plan);
  checked->archives = LoadArchives(checked->needs);
  if (!ArchivesReady(host, checked->archives.check, kMissingMemberText, kInstallHaltedEnd)) {
    return nullptr;
  }
  return checked;
}

// An install staged whole: every change is a step of tx, nothing in the game changed.
struct StagedInstall {
  std::unique_ptr<Transaction> tx;
  std::string packageName;
  std::vector<ArchiveImage> images;   // the edited archives, as read before the edits
  std::vector<std::string> overlaps;  // what it takes over from installed packages
  std::vector<InstallRecord> before;  // the records (summaries) before this install's
};

// The shipped files take their places in the asset folder, the game's own kept first.
void StageShippedFiles(Transaction& tx, Host& host, const InstallPlan& plan,
                       const Replacements& replaced, InstallRecord& record) {
  const GameFolder& game = tx.Game();
  if (!plan.files.empty()) host.Progress("Placing shipped files");
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const std::string& name = plan.files[i];
    const Path asset = *SafeJoin(game.AssetFolder(), name);
    const Path pending = *SafeJoin(game.PendingFolder(), name);
    if (replaced.files[i]) {
      tx.Keep(asset, *AssetBackupPath(game, record.package, name),
              "the game's asset, put back on removal");
    }
    tx.Move(pending, asset, "shipped");
    NoteAsset(record, game, RecordedAsset::Source::Shipped, name, replaced.files[i],
              ReadFile(pending));
  }
}

// The package's own lines of an edited archive.
std::vector<EditLine>& LinesIn(Package& package, const ArchiveLines& archive) {
  for (auto& language : package.languages) {
    if (&language == archive.language) return language.lines;
  }
  return package.ini;
}

// Each archive is edited in memory and staged whole; what would not read back is
// refused here, before any change. Halted when a line names a member the archive lacks.
// The archives are compressed while beside runs: what comes after them that does not
// need their bytes.
ActionOutcome StageArchives(Transaction& tx, ArchiveCycle& cycle, Host& host,
                            CheckedInstall& checked, InstallRecord& record,
                            const std::function<void()>& beside) {
  const std::vector<ArchiveLines> edited = EditedArchives(checked.plan);
  std::vector<std::size_t> lineCounts;
  for (const auto& archive : edited) lineCounts.push_back(archive.lines->size());
  for (std::size_t i = 0; i < edited.size(); ++i) {
    ArchiveImage& archive = checked.archives.images[i];
    const ArchiveNeed& need = checked.needs[i];
    const LanguageSection* language = edited[i].language;
    RecordingEdits edits(archive, need.label.substr(1));  // "config\coalesced.ini"
    // The record is written, never applied from memory; its lines point into the package.
    edits.KeepCompact(checked.package.bytes);
    const ActionOutcome outcome = language ? EditLanguageArchive(host, edits, *language)
                                           : EditMainArchive(host, edits, checked.plan);
    if (outcome == ActionOutcome::Halted) return HaltForMissingMember(host, kMissingMemberText);
    // Its lines are done with: the record keeps views of their text, not the lines.
    std::vector<EditLine>().swap(LinesIn(checked.package, edited[i]));
    for (auto& member : edits.Finish()) record.members.push_back(std::move(member));
  }
  std::vector<const ArchiveImage*> images;
  for (const auto& archive : checked.archives.images) images.push_back(&archive);
  if (images.size() > 1)
    host.Progress("Compressing " + std::to_string(images.size()) + " archives");
  // The steps are those of staging each archive in turn; the files follow their bytes.
  std::vector<Path> staged;
  for (std::size_t i = 0; i < edited.size(); ++i) {
    staged.push_back(tx.StagingPath({}));
    tx.Replace(staged.back(), checked.needs[i].path,
               Counted(lineCounts[i], "[" + edited[i].Section() + "] line"),
               images[i]->ChangedMembers());
  }
  // What the edits freed goes back before the compression's threads take their buffers.
  ReturnFreeMemory();
  std::vector<std::string> encoded;
  RunBeside([&] { encoded = cycle.EncodeAll(images); }, beside);
  for (std::size_t i = 0; i < edited.size(); ++i) tx.StageAs(staged[i], encoded[i]);
  return ActionOutcome::Done;
}

// Checks the package, then stages every change of its install: the patched assets,
// the shipped files, the edited archives, the install record and the package's
// filing. nullopt once the person has been told why it halts. A plan only (mode
// PlanOnly) runs no tool and stages no file.
std::optional<StagedInstall> StageInstall(ArchiveCycle& cycle, Host& host, Package package,
                                          Transaction::Mode mode) {
  const GameFolder& game = cycle.Game();
  const std::unique_ptr<CheckedInstall> checked = CheckInstall(game, host, std::move(package));
  if (!checked) return std::nullopt;
  const Path& packagePath = checked->package.path;
  StagedInstall staged;
  staged.packageName = checked->package.FileName();
  staged.tx = std::make_unique<Transaction>(
      game, ActionName{"installation", staged.packageName}, mode);
  Transaction& tx = *staged.tx;
  InstallRecord record;
  record.package = staged.packageName;
  StagePatches(tx, host, checked->plan, checked->replaced, staged.packageName, record);
  StageShippedFiles(tx, host, checked->plan, checked->replaced, record);
  // What the install did, written with the package's filing: a recovery completes or
  // undoes both.
  const auto recordAndFiling = [&] {
    RecordIndex index = RecordIndex::Load(game);
    staged.overlaps = NoteTakeOvers(record, index.Summaries());
    staged.before = index.Summaries();
    index.Put(tx, std::move(record), "the install record");
    index.Stage(tx);
    FilePackage(tx, packagePath);
    std::vector<std::string> keptFiles = checked->plan.files;
    for (const auto& patch : checked->plan.patches)
      keptFiles.push_back(patch.resultAsset + ".diff");
    KeepPackage(tx, packagePath, checked->package.Text(), keptFiles);
  };
  if (StageArchives(tx, cycle, host, *checked, record, recordAndFiling) == ActionOutcome::Halted) {
    return std::nullopt;
  }
  staged.images = std::move(checked->archives.images);
  return staged;
}

// Asks before an install takes over what installed packages changed.
bool ConfirmOverlaps(Host& host, const StagedInstall& staged) {
  if (staged.overlaps.empty()) return true;
  std::string text = staged.packageName + " changes what installed packages changed before it:";
  for (const auto& overlap : staged.overlaps) text += "\r\n- " + overlap;
  text +=
      "\r\n\r\nRemoving it gives each back to the package before it; removing one of those "
      "leaves its version in place.";
  return host.ConfirmWarning(text, kAppTitle);
}

ActionOutcome InstallLocked(ArchiveCycle& cycle, Host& host, Package package) {
  std::optional<StagedInstall> staged =
      StageInstall(cycle, host, std::move(package), Transaction::Mode::Commit);
  if (!staged || !ConfirmOverlaps(host, *staged)) return ActionOutcome::Halted;
  host.Progress("Filing the package");
  for (const auto& archive : staged->images) archive.CheckUnchanged();
  KeepOriginals(*staged->tx, staged->before);
  CommitAndTell(*staged->tx, cycle, host, {}, staged->packageName + " Installed!");
  return ActionOutcome::Done;
}

}  // namespace

ActionOutcome InstallPackage(ArchiveCycle& cycle, Host& host, const Path& packagePath) {
  FolderLock lock(cycle.Game());
  RecoverBeforeAction(cycle.Game(), host);
  return RunLoggedAction(cycle.Game(), host, Installation(packagePath), [&](Host& told) {
    return InstallLocked(cycle, told,
                         ParsePackageText(packagePath, ReadPackageText(packagePath, "install")));
  });
}

ActionOutcome InstallPackageFile(ArchiveCycle& cycle, Host& host, const Path& packagePath) {
  FolderLock lock(cycle.Game());
  RecoverBeforeAction(cycle.Game(), host);
  return RunLoggedAction(cycle.Game(), host, Installation(packagePath), [&](Host& told) {
    // The package is read from its text with the line ends rewritten, held once.
    Package package = ParsePackageText(
        packagePath, NormalizedLineEndings(ReadPackageText(packagePath, "install")));
    // Only a file the package check accepts is rewritten: any other (a binary file
    // named .ini) is refused as it is.
    // The file gets the text read, as NormalizeLineEndings would make it anew.
    if (CheckForInstall(package).empty()) WriteFileAtomically(packagePath, package.Text());
    return InstallLocked(cycle, told, std::move(package));
  });
}

std::optional<std::vector<StepRecord>> PlanInstall(ArchiveCycle& cycle, Host& host,
                                                   const Path& packagePath) {
  FolderLock lock(cycle.Game());
  const std::optional<StagedInstall> staged = StageInstall(
      cycle, host,
      ParsePackageText(packagePath,
                       NormalizedLineEndings(ReadPackageText(packagePath, "install"))),
      Transaction::Mode::PlanOnly);
  if (!staged) return std::nullopt;
  std::vector<StepRecord> steps = staged->tx->Records();
  for (const auto& overlap : staged->overlaps) steps.push_back({StepRecord::Kind::TakeOver, "", "", overlap, {}});
  return steps;
}

}  // namespace orvane
