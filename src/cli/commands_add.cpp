/*
 * Registers the add command, which copies packages into the game's pending folder. The callback
 * runs once the arguments are parsed and splits on the kind of path: an archive first gets its
 * package names chosen and then goes to AddPackagesFromArchive, while a file or folder goes
 * straight to AddPackage. Both branches fill the same list, which is reported with one message a
 * package before the action is finished.
 */
#include <string>
#include <vector>

#include "adding/add_package.h"
#include "cli/cli.h"
#include "platform/error.h"

namespace orvane::cli {

void RegisterAddCommands(CLI::App& app, Context& context) {
  // Static because the parser writes into these, and the callback reads them, after this function
  // has returned.
  static std::string source;
  static std::vector<std::string> packages;
  static bool all = false;
  CLI::App* add = app.add_subcommand(
      "add",
      "Copy a package (its .ini file, the folder holding it, or the archive it was "
      "downloaded as: .zip, .7z, .rar, .tar) with its preview and every file it names "
      "into dlc/toinstall");
  add->add_option("PATH", source, "The package file, the folder that holds it, or the archive")
      ->required();
  CLI::Option* package =
      add->add_option("--package", packages,
                      "In an archive of several packages, the one to add (its name in the "
                      "archive, as the message of a plain add lists them); may be repeated")
          ->type_name("NAME");
  add->add_flag("--all", all, "In an archive of several packages, add them all")
      ->excludes(package);
  add->callback([&context] {
    context.host.CatchInterrupts();
    const Path path = PathFromBytes(source);
    std::vector<AddedPackage> added;
    if (IsArchiveToAdd(path)) {
      std::vector<std::string> chosen = packages;
      // The archive is listed only when the names given do not settle the choice. With a single
      // package found, chosen stays empty and goes on to AddPackagesFromArchive like that.
      if (all || chosen.empty()) {
        const std::vector<std::string> found = PackagesInArchive(path);
        if (all) {
          chosen = found;
        } else if (found.size() > 1) {
          std::string names;
          for (const auto& name : found) names += "\n  " + name;
          throw Error("The archive \"" + source +
                      "\" holds several packages; name one with --package NAME, or add them "
                      "all with --all:" +
                      names);
        }
      }
      added = AddPackagesFromArchive(context.Game(), context.host, path, chosen);
    } else {
      // These options have no meaning without an archive, so they are refused before AddPackage
      // runs rather than silently ignored.
      if (all || !packages.empty()) {
        throw UsageError("--package and --all choose among the packages of an archive; \"" +
                         source + "\" is none");
      }
      added.push_back(AddPackage(context.Game(), context.host, path));
    }
    for (const AddedPackage& one : added) {
      context.host.ShowMessage(DescribeAdded(one), kAppTitle, Icon::Information);
    }
    context.FinishAction();
  });
}

}  // namespace orvane::cli
