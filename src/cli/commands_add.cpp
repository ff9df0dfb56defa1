#include <string>

#include "adding/add_package.h"
#include "cli/cli.h"

namespace orvane::cli {
namespace {

void Register(CLI::App& app, Context& context) {
  static std::string source;
  CLI::App* add = app.add_subcommand(
      "add",
      "Copy a package (its .ini file, or the folder holding it) with its preview and "
      "every file it names into dlc/toinstall");
  add->add_option("PATH", source, "The package file, or the folder that holds it")->required();
  add->callback([&context] {
    const AddedPackage added = AddPackage(context.Game(), PathFromBytes(source));
    context.host.ShowMessage(DescribeAdded(added), kAppTitle, Icon::Information);
    context.FinishAction();
  });
}

}  // namespace

void RegisterAddCommands(CLI::App& app, Context& context) { Register(app, context); }
}  // namespace orvane::cli
