/*
 * Removes an installed package, or prints what the removal would change. The name is looked up in
 * the installed folder, the flags pick the scope, and a dry run returns after printing its plan,
 * before any removal starts. A name that finds no file ends in an Error.
 */
#include <string>

#include "archive/archive_cycle.h"
#include "cli/cli.h"
#include "platform/error.h"
#include "removal/uninstall_package.h"

namespace orvane::cli {

void RegisterUninstallCommands(CLI::App& app, Context& context) {
  struct Args {
    std::string name;
    bool filesOnly = false;
    bool dryRun = false;
    bool json = false;
  };
  // Static, as the parser fills it after this function has returned.
  static Args args;

  CLI::App* uninstall = app.add_subcommand("uninstall", "Remove an installed package");
  uninstall
      ->add_option("NAME", args.name,
                   "A package file in the installed folder (letter case ignored)")
      ->required()
      ->check(PackageName());
  uninstall->add_flag("--files-only", args.filesOnly,
                      "Remove the package's files only; leave its ini entries in the archives");
  CLI::Option* dry = uninstall->add_flag("--dry-run", args.dryRun,
                                         "Print what the removal would change; change nothing");
  // The parser refuses --json without --dry-run, so the removal itself need not look at it.
  uninstall->add_flag("--json", args.json, "With --dry-run: print the plan as JSON")->needs(dry);
  uninstall->callback([&context] {
    // First, so that the lookup and the removal run with interrupt handling in place.
    context.host.CatchInterrupts();
    ArchiveCycle cycle(context.Game());
    const auto path = PackageIn(cycle.Game().InstalledFolder(), args.name);
    if (!path) throw Error("No package file \"" + args.name + "\" in the installed folder.");
    const RemovalScope scope = args.filesOnly ? RemovalScope::FilesOnly : RemovalScope::Everything;
    if (args.dryRun) {
      PrintPlan(context, "removal", *path, PlanUninstall(cycle, context.host, *path, scope),
                args.json);
      return;
    }
    context.Finish(UninstallPackageFile(cycle, context.host, *path, scope));
  });
}

}  // namespace orvane::cli
