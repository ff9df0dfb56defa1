#include <string>

#include "archive/archive_cycle.h"
#include "cli/cli.h"
#include "platform/error.h"
#include "removal/uninstall_package.h"

namespace orvane::cli {
namespace {

void Register(CLI::App& app, Context& context) {
  struct Args {
    std::string name;
    bool filesOnly = false;
  };
  static Args args;

  CLI::App* uninstall = app.add_subcommand("uninstall", "Remove the installed package NAME");
  uninstall->add_option("NAME", args.name, "Package file in \\dlc\\installed\\")->required();
  uninstall->add_flag("--files-only", args.filesOnly,
                      "Remove the package's files only; leave its ini entries in the archives");
  uninstall->callback([&context] {
    const GameFolder game = context.Game();
    const auto packagePath = SafeJoin(game.InstalledFolder(), args.name);
    if (!packagePath || !FileExists(*packagePath)) {
      throw Error("No installed package \"" + args.name + "\" in " +
                  PathToBytes(game.InstalledFolder()));
    }
    ArchiveCycle cycle(game);
    UninstallPackageFile(cycle, context.host, *packagePath, args.filesOnly);
    context.FinishAction();
  });
}

const RegisterCommands registered(Register);

}  // namespace
}  // namespace orvane::cli
