#include <string>

#include "archive/archive_cycle.h"
#include "base/text.h"
#include "cli/cli.h"
#include "install/install_package.h"
#include "package/package_info.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "record/install_record.h"
#include "transaction/transaction.h"

namespace orvane::cli {

std::optional<Path> PackageIn(const Path& folder, const std::string& name) {
  if (!IsPackageFileName(name) || name.find_first_of("\\/") != std::string::npos) {
    throw Error("\"" + name + "\" is not the name of a package file (NAME.ini, without a folder).");
  }
  auto path = SafeJoin(folder, name);
  if (!path) throw Error("\"" + name + "\" is not the name of a package file.");
  if (!FileExists(*path)) return std::nullopt;
  return path;
}

namespace {

void Register(CLI::App& app, Context& context) {
  static std::string name;

  CLI::App* list = app.add_subcommand(
      "list", "Print the package files: \"pending<TAB>NAME\", then \"installed<TAB>NAME\"");
  list->callback([&context] {
    const GameFolder game = context.Game();
    std::string out;
    for (const auto& file : ListPackageFiles(game.PendingFolder()))
      out += "pending\t" + Printable(file, Shown::Line) + "\n";
    for (const auto& file : ListPackageFiles(game.InstalledFolder())) {
      out += "installed\t" + Printable(file, Shown::Line) + "\n";
    }
    WriteOut(out);
    context.FinishAction();
  });

  CLI::App* info = app.add_subcommand(
      "info", "Print a package's description as the main window shows it, then its preview");
  info->add_option("NAME", name, "A package file in the pending or the installed folder")
      ->required();
  info->callback([&context] {
    const GameFolder game = context.Game();
    auto path = PackageIn(game.PendingFolder(), name);
    if (!path) path = PackageIn(game.InstalledFolder(), name);
    if (!path) throw Error("No package file \"" + name + "\" is pending or installed.");
    const auto preview = PackagePreviewPath(*path);
    WriteOut(PackageDescription(*path));
    WriteOut("preview\t" + (preview ? Printable(PathToBytes(*preview), Shown::Line) : "none") +
             "\n");
    // For an installed package, what its install record says the install changed.
    if (path->parent_path() == game.InstalledFolder()) {
      const auto record = ReadRecord(game, PathToBytes(path->filename()));
      std::string out = record ? std::string() : "record\tnone\n";
      if (record) {
        for (const auto& line : SplitKeepingEmpty(DescribeRecord(*record), '\n')) {
          if (!line.empty()) out += "record\t" + Printable(line, Shown::Text) + "\n";
        }
      }
      WriteOut(out);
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
    const auto owners = OwnersOf(ReadAllRecords(context.Game()), thing);
    std::string out;
    for (const auto& line : owners) out += Printable(line, Shown::Text) + "\n";
    if (owners.empty())
      out = "No installed package changed " + Printable(thing, Shown::Line) + ".\n";
    WriteOut(out);
    context.FinishAction();
  });

  static bool dryRun = false;
  CLI::App* install = app.add_subcommand("install", "Install a pending package");
  install->add_option("NAME", name, "A package file in the pending folder")->required();
  install->add_flag("--dry-run", dryRun, "Print what the install would change; change nothing");
  install->callback([&context] {
    ArchiveCycle cycle(context.Game());
    const auto path = PackageIn(cycle.Game().PendingFolder(), name);
    if (!path) throw Error("No package file \"" + name + "\" in the pending folder.");
    if (dryRun) {
      const auto plan = PlanInstall(cycle, context.host, *path);
      if (plan) WriteOut(*plan);
      context.Finish(plan ? ActionOutcome::Done : ActionOutcome::Halted);
      return;
    }
    context.Finish(InstallPackageFile(cycle, context.host, *path));
  });

  CLI::App* recover = app.add_subcommand(
      "recover", "Complete or discard an action that was interrupted, and say what was done");
  recover->callback([&context] {
    const GameFolder game = context.Game();
    FolderLock lock(game);
    const auto done = RecoverInterrupted(game);
    if (done.empty()) WriteOut("Nothing was interrupted.\n");
    for (const auto& sentence : done) WriteOut(sentence + "\n");
    context.FinishAction();
  });
}

const RegisterCommands registered(Register);

}  // namespace
}  // namespace orvane::cli
