/*
 * Prints the action log of the game folder as JSON or as text. The entries are read in one go and
 * shown in the order ReadActionLog returns them, and each is followed by the steps it changed. The
 * output is collected completely before it is written.
 */
#include <string>

#include "base/text.h"
#include "cli/cli.h"
#include "transaction/action_log.h"

namespace orvane::cli {

void RegisterLogCommands(CLI::App& app, Context& context) {
  static bool json = false;
  CLI::App* log = app.add_subcommand(
      "log", "Print the action log (dlc/orvane.log): what each action did, oldest first");
  log->add_flag("--json", json,
                "Print [{\"time\", \"action\", \"package\", \"outcome\", \"detail\", "
                "\"changes\": [...]}, ...] instead");
  log->callback([&context] {
    const GameFolder game = context.Game();
    const auto entries = ReadActionLog(game);
    if (json) {
      Json out = Json::array();
      for (const auto& entry : entries) {
        Json record{{"time", JsonText(entry.time)},       {"action", JsonText(entry.action)},
                    {"package", JsonText(entry.package)}, {"outcome", JsonText(entry.outcome)},
                    {"detail", JsonText(entry.detail)},   {"changes", StepsJson(entry.changes)}};
        out.push_back(std::move(record));
      }
      WriteJson(out);
      context.FinishAction();
      return;
    }
    std::string out;
    for (const auto& entry : entries) {
      // An entry reads "TIME  ACTION of PACKAGE: OUTCOME (DETAIL)". The package and the detail are
      // left out with their surrounding words when empty.
      out += Printable(entry.time, Shown::Line) + "  " + Printable(entry.action, Shown::Line);
      if (!entry.package.empty()) out += " of " + Printable(entry.package, Shown::Line);
      out += ": " + Printable(entry.outcome, Shown::Line);
      if (!entry.detail.empty()) out += " (" + Printable(entry.detail, Shown::Line) + ")";
      out += "\n";
      // The steps come as one text, split here so that every line can be indented under its entry.
      // Empty pieces, such as the one after a final line end, are dropped.
      for (const auto& line : SplitKeepingEmpty(DescribeSteps(entry.changes), '\n')) {
        if (!line.empty()) out += "  " + Printable(line, Shown::Line) + "\n";
      }
    }
    WriteOut(out);
    context.FinishAction();
  });
}

}  // namespace orvane::cli
