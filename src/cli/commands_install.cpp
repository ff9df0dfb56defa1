/*
 * Covers the life of a package on the command line: listing, describing, finding who changed a
 * thing, installing, planning an install and recovering an interrupted action. PackageIn turns
 * what the user typed into a file in one of the two package folders, and info and install depend
 * on it. StepsJson and PrintPlan give planned steps their printed form. Each callback ends by
 * finishing the action through the context or by throwing.
 */
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_cycle.h"
#include "base/text.h"
#include "cli/cli.h"
#include "install/install_package.h"
#include "originals/originals.h"
#include "package/package_info.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "record/install_record.h"
#include "record/record_index.h"
#include "transaction/transaction.h"

namespace orvane::cli {

namespace {

// Compares the text of two paths without asking the file system, so links are not followed. Letter
// case and trailing slashes do not count: "/g/DLC/toinstall/" equals "/g/dlc/toinstall".
bool SameFolder(const Path& a, const Path& b) {
  auto text = [](const Path& p) {
    // Normalizing folds "." and ".." but keeps a trailing slash, which the loop below removes. The
    // loop stops at one character so that the root "/" survives.
    std::string t = p.lexically_normal().generic_string();
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    return t;
  };
  return EqualsIgnoringCase(text(a), text(b));
}

}  // namespace

// Resolves a typed name to a package file in the given folder. An empty result means the package
// is not in this folder, so a caller may try the other one. Input that cannot name a package file
// throws instead.
std::optional<Path> PackageIn(const Path& folder, const std::string& given) {
  // A path into a package folder (what a shell's completion gives) names the file in it;
  // relative, it is taken from the current folder, else from the game folder.
  std::string name = given;
  const std::size_t cut = given.find_last_of("\\/");
  if (cut != std::string::npos) {
    // With the only slash in front, as in "/x.ini", the part before it would be empty, so the root
    // is used. Otherwise "dlc\toinstall\x.ini" gives "dlc/toinstall".
    const std::string part = cut == 0 ? "/" : ReplaceAll(given.substr(0, cut), "\\", "/");
    const Path named = PathFromBytes(part);
    // The folder is two levels below the game folder, as in GAME/dlc/toinstall.
    const Path game = folder.parent_path().parent_path();
    const Path fromHere = std::filesystem::absolute(named);
    // An absolute path means the same from both starting points, so the checks below then compare
    // one path twice.
    const Path fromGame = named.is_absolute() ? fromHere : game / named;
    if (!SameFolder(fromHere, folder) && !SameFolder(fromGame, folder)) {
      const Path dlc = folder.parent_path();
      // This has to be an empty result, not an error: info asks for the pending folder first, and
      // "dlc/installed/x.ini" must get past that call to reach the second one.
      if (SameFolder(fromHere.parent_path(), dlc) || SameFolder(fromGame.parent_path(), dlc)) {
        return std::nullopt;  // the other package folder
      }
      throw UsageError("\"" + given +
                       "\" is not in a package folder (dlc/toinstall or dlc/installed).");
    }
    name = given.substr(cut + 1);
  }
  // "Name" is "Name.ini".
  if (name.size() < 4 || !EqualsIgnoringCase(name.substr(name.size() - 4), ".ini")) name += ".ini";
  // Checked after the extension was completed, so a plain "x" is judged as "x.ini".
  if (!IsPackageFileName(name)) {
    throw UsageError("\"" + given + "\" is not the name of a package file (NAME or NAME.ini).");
  }
  // A name that cannot be joined to the folder is an error, while a well-formed name without a
  // file is only "not here".
  auto path = SafeJoin(folder, name);
  if (!path) throw Error("\"" + name + "\" is not the name of a package file.");
  if (!FileExists(*path)) return std::nullopt;
  // The file's own name, also where the file system found it in another letter case:
  // the messages and the move to the other list keep it.
  return StoredName(*path);
}

// Turns steps into a JSON array, in their order. The keys "to", "note" and "members" are left out
// when empty, so whoever reads the output must treat them as optional. The action log and the
// re-apply plan use the same form.
Json StepsJson(const std::vector<StepRecord>& steps) {
  Json out = Json::array();
  for (const auto& step : steps) {
    Json item{{"step", StepKindWord(step.kind)}, {"path", JsonText(step.path)}};
    if (!step.to.empty()) item["to"] = JsonText(step.to);
    if (!step.note.empty()) item["note"] = JsonText(step.note);
    if (!step.members.empty()) {
      item["members"] = Json::array();
      for (const auto& member : step.members) item["members"].push_back(JsonText(member));
    }
    out.push_back(std::move(item));
  }
  return out;
}

// Prints a plan and also finishes the action, so the caller must return afterwards without
// finishing it again. No plan means the planning halted: nothing is printed and the outcome is
// Halted. An empty plan still counts as Done.
void PrintPlan(Context& context, std::string_view action, const Path& package,
               const std::optional<std::vector<StepRecord>>& plan, bool json) {
  if (plan && json) {
    WriteJson({{"action", action},
               {"package", JsonText(PathToBytes(package.filename()))},
               {"steps", StepsJson(*plan)}});
  } else if (plan) {
    WriteOut(DescribeSteps(*plan));
  }
  context.Finish(plan ? ActionOutcome::Done : ActionOutcome::Halted);
}

void RegisterInstallCommands(CLI::App& app, Context& context) {
  // Shared by list, info and install. The parser writes into them after this function has
  // returned, hence static.
  static std::string name;
  static bool json = false;

  CLI::App* list = app.add_subcommand(
      "list", "Print the package files: \"pending<TAB>NAME\", then \"installed<TAB>NAME\"");
  list->add_flag("--json", json,
                 "Print {\"pending\": [NAME, ...], \"installed\": [NAME, ...]} instead");
  list->callback([&context] {
    const GameFolder game = context.Game();
    const auto pending = ListPackageFiles(game.PendingFolder());
    const auto installed = ListPackageFiles(game.InstalledFolder());
    if (json) {
      // Both keys start as empty arrays, so a folder without packages prints [] and not null.
      Json out{{"pending", Json::array()}, {"installed", Json::array()}};
      for (const auto& file : pending) out["pending"].push_back(JsonText(file));
      for (const auto& file : installed) out["installed"].push_back(JsonText(file));
      WriteJson(out);
      context.FinishAction();
      return;
    }
    std::string out;
    for (const auto& file : pending) out += "pending\t" + Printable(file, Shown::Line) + "\n";
    for (const auto& file : installed) {
      out += "installed\t" + Printable(file, Shown::Line) + "\n";
    }
    WriteOut(out);
    context.FinishAction();
  });

  CLI::App* info = app.add_subcommand(
      "info", "Print a package's description as the main window shows it, then its preview");
  info->add_option("NAME", name,
                   "A package file in the pending or the installed folder (letter case ignored)")
      ->required()
      ->check(PackageName());
  info->add_flag("--json", json,
                 "Print {\"name\", \"state\", \"path\", \"description\", \"preview\"} instead, "
                 "for an installed package \"record\": its record's lines, or null, and "
                 "\"originals\": {\"files\", \"bytes\"}, the game's originals kept");
  info->callback([&context] {
    const GameFolder game = context.Game();
    auto path = PackageIn(game.PendingFolder(), name);
    // Must be taken before path is replaced by the installed file. It decides the reported state
    // and whether a record is looked up. A name found in both folders is shown as pending.
    const bool pending = path.has_value();
    if (!path) path = PackageIn(game.InstalledFolder(), name);
    if (!path) throw Error("No package file \"" + name + "\" is pending or installed.");
    const auto preview = PackagePreviewPath(*path);
    const std::string description = WithLfLineEnds(PackageDescription(*path));
    const OriginalsSpace originals = SpaceOfOriginals(game);
    // For an installed package, what its install record says the install changed: a
    // line each; null when it has none.
    std::optional<std::vector<std::string>> recordLines;
    if (!pending) {
      // Looked up under the file's stored name that PackageIn returned, which may differ from the
      // typed one in letter case or extension.
      if (const auto record = ReadRecord(game, PathToBytes(path->filename()))) {
        // Created before any line is added, so a record that yields no lines stays distinct from
        // having no record.
        recordLines.emplace();
        // Splitting leaves an empty piece after a final line end, and such pieces are dropped.
        for (const auto& line : SplitKeepingEmpty(DescribeRecord(*record), '\n')) {
          if (!line.empty()) recordLines->push_back(line);
        }
      }
    }
    if (json) {
      Json out{{"name", JsonText(PathToBytes(path->filename()))},
               {"state", pending ? "pending" : "installed"},
               {"path", JsonText(PathToBytes(*path))},
               {"description", JsonText(description)},
               {"preview", preview ? Json(JsonText(PathToBytes(*preview))) : Json(nullptr)}};
      // A pending package has no "record" key at all. For an installed one, null means no record
      // and an array means there is one.
      if (!pending) {
        out["record"] = Json(nullptr);
        if (recordLines) {
          out["record"] = Json::array();
          for (const auto& line : *recordLines) out["record"].push_back(JsonText(line));
        }
      }
      out["originals"] = {{"files", originals.files}, {"bytes", originals.bytes}};
      WriteJson(out);
      context.FinishAction();
      return;
    }
    WriteOut(description);
    WriteOut("preview\t" + (preview ? Printable(PathToBytes(*preview), Shown::Line) : "none") +
             "\n");
    if (!pending) {
      std::string out = recordLines ? std::string() : "record\tnone\n";
      if (recordLines) {
        for (const auto& line : *recordLines) out += "record\t" + Printable(line, Shown::Text) + "\n";
      }
      WriteOut(out);
    }
    // The text form leaves this line out when nothing is kept, while the JSON form gives the
    // counts even when they are zero.
    if (originals.files > 0) {
      WriteOut("originals\t" + std::to_string(originals.files) + " files, " +
               std::to_string(originals.bytes) + " bytes\n");
    }
    context.FinishAction();
  });

  static std::string thing;
  CLI::App* owner = app.add_subcommand(
      "owner", "Print which installed package changed an asset or ARCHIVE:MEMBER:SECTION:KEY");
  owner
      ->add_option("THING", thing,
                   "An asset name, or ARCHIVE:MEMBER:SECTION:KEY such as "
                   "coalesced.ini:mk9game.ini:Player.DownloadContentID:Vessa")
      ->required();
  owner->callback([&context] {
    const RecordIndex index = RecordIndex::Load(context.Game());
    const auto& records = index.Summaries();
    // The first search takes the text as typed. Anything with a ":" gets only this one, so slashes
    // inside ARCHIVE:MEMBER:SECTION:KEY are not rewritten.
    auto owners = OwnersOf(records, thing);
    // An asset as a Linux shell or the asset folder names it: "/" for "\", and the
    // folder "asset/" in front.
    if (owners.empty() && thing.find(':') == std::string::npos) {
      std::string asset = ReplaceAll(thing, "/", "\\");
      // The prefix is six characters long, and requiring more than that keeps the name from
      // becoming empty. "asset/Foo/Bar" becomes "asset\Foo\Bar" and is then searched as "Foo\Bar".
      if (asset.size() > 6 && EqualsIgnoringCase(asset.substr(0, 6), "asset\\")) {
        asset.erase(0, 6);
      }
      owners = OwnersOf(records, asset);
    }
    std::string out;
    for (const auto& line : owners) out += Printable(line, Shown::Text) + "\n";
    // Finding no owner is a normal answer with status 1. The message goes to the error stream, so
    // standard output stays empty for scripts.
    if (owners.empty()) {
      std::cerr << "No installed package changed " << Printable(thing, Shown::Line) << "."
                << std::endl;
      context.exitCode = 1;
    }
    WriteOut(out);
    context.FinishAction();
  });

  static bool dryRun = false;
  CLI::App* install = app.add_subcommand("install", "Install a pending package");
  install->add_option("NAME", name, "A package file in the pending folder (letter case ignored)")
      ->required()
      ->check(PackageName());
  CLI::Option* dry =
      install->add_flag("--dry-run", dryRun, "Print what the install would change; change nothing");
  // Tied to --dry-run because a real install prints no plan that could be JSON.
  install->add_flag("--json", json, "With --dry-run: print the plan as JSON")->needs(dry);
  install->callback([&context] {
    context.host.CatchInterrupts();
    ArchiveCycle cycle(context.Game());
    const auto path = PackageIn(cycle.Game().PendingFolder(), name);
    if (!path) throw Error("No package file \"" + name + "\" in the pending folder.");
    // The plan is made from the same cycle and path as a real install. PrintPlan finishes the
    // action, so the return keeps InstallPackageFile from running.
    if (dryRun) {
      PrintPlan(context, "installation", *path, PlanInstall(cycle, context.host, *path), json);
      return;
    }
    context.Finish(InstallPackageFile(cycle, context.host, *path));
  });

  CLI::App* recover = app.add_subcommand(
      "recover", "Complete or discard an action that was interrupted, and say what was done");
  recover->callback([&context] {
    // Called before the lock is taken, so that it is in force for the whole recovery.
    context.host.HoldInterrupts();
    const GameFolder game = context.Game();
    // Held until the callback returns, so it spans the recovery and the report. Naming the object
    // matters: an unnamed temporary would be destroyed at the end of its own statement.
    FolderLock lock(game);
    const auto done = RecoverInterrupted(game);
    if (done.empty()) WriteOut("Nothing was interrupted.\n");
    // A sentence a line: what the journal names cannot add lines of its own.
    for (const auto& sentence : done) WriteOut(Printable(sentence, Shown::Line) + "\n");
    context.FinishAction();
  });
}

}  // namespace orvane::cli
