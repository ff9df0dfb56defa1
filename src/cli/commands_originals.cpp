/*
 * Compares the game's files with what the installed packages should have left, installs the
 * packages again after an update, and removes them all. The verify command reports the result of
 * CheckGameFiles and turns it into the exit status. The other two build an ArchiveCycle and pass
 * the outcome of the upkeep functions to the context, except that a dry run of reapply only prints
 * its plan.
 */
#include <string>

#include "archive/archive_cycle.h"
#include "cli/cli.h"
#include "originals/verify.h"
#include "upkeep/reapply.h"
#include "upkeep/restore_originals.h"

namespace orvane::cli {
namespace {

// Joins names with commas for one column of the text output, so "A" and "B" give "A,B". No names
// give an empty column.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : ",") + Printable(n, Shown::Line);
  return text;
}

}  // namespace

void RegisterOriginalsCommands(CLI::App& app, Context& context) {
  static bool json = false;
  CLI::App* verify = app.add_subcommand(
      "verify",
      "Check the game files that packages changed or whose originals are kept: "
      "\"STATE<TAB>FILE<TAB>PACKAGES\" each (as-installed, changed, missing); status 1 "
      "when any is not as installed");
  verify->add_flag("--json", json,
                   "Print {\"files\": [{\"path\", \"state\", \"packages\", \"members\"}], "
                   "\"originals\": {\"files\", \"bytes\"}} instead");
  verify->callback([&context] {
    const GameCheck check = CheckGameFiles(context.Game());
    if (json) {
      Json files = Json::array();
      for (const auto& f : check.files) {
        // Both lists are created empty, so every file has the keys "packages" and "members" even
        // when there is nothing to put in them.
        Json item{{"path", JsonText(f.path)},
                  {"state", StateWord(f.state)},
                  {"packages", Json::array()},
                  {"members", Json::array()}};
        for (const auto& p : f.packages) item["packages"].push_back(JsonText(p));
        for (const auto& m : f.members) item["members"].push_back(JsonText(m));
        files.push_back(std::move(item));
      }
      WriteJson(
          {{"files", files},
           {"originals", {{"files", check.originals.files}, {"bytes", check.originals.bytes}}}});
    } else {
      std::string out;
      for (const auto& f : check.files) {
        out += std::string(StateWord(f.state)) + "\t" + Printable(ShownName(f.path), Shown::Line) +
               "\t" + Joined(f.packages);
        // The members are a fourth column that appears only when there are some, so a reader of
        // the lines must accept three or four columns.
        if (!f.members.empty()) out += "\t" + Joined(f.members);
        out += "\n";
      }
      // Closes the text output even when the counts are zero, so the last line is not a file's
      // state.
      out += "originals\t" + std::to_string(check.originals.files) + " files, " +
             std::to_string(check.originals.bytes) + " bytes\n";
      WriteOut(out);
    }
    // Applies to both output forms. The status tells a script the result without its having to
    // read the lines.
    if (!check.AllAsInstalled()) context.exitCode = 1;
    context.FinishAction();
  });

  // The parser fills this and json after the function has returned, so both are static.
  static bool dryRun = false;
  CLI::App* reapply = app.add_subcommand(
      "reapply",
      "After the game's files changed under installed packages (an update): keep the updated "
      "files as the originals and install the packages onto them again");
  CLI::Option* dry = reapply->add_flag("--dry-run", dryRun,
                                       "Print what the re-apply would change; change nothing");
  reapply->add_flag("--json", json, "With --dry-run: print the plan as JSON")->needs(dry);
  reapply->callback([&context] {
    ArchiveCycle cycle(context.Game());
    if (dryRun) {
      // Printed here and not with PrintPlan, which wants the path of one package file; this plan
      // is for the packages together and has no "package" key.
      const auto plan = PlanReapply(cycle, context.host);
      if (plan && json) {
        WriteJson({{"action", "re-applying of the packages"}, {"steps", StepsJson(*plan)}});
      } else if (plan) {
        WriteOut(DescribeSteps(*plan));
      }
      // A missing plan means the planning halted, and an empty one is still Done. The return below
      // keeps a dry run from reaching ReapplyPackages.
      context.Finish(plan ? ActionOutcome::Done : ActionOutcome::Halted);
      return;
    }
    context.Finish(ReapplyPackages(cycle, context.host));
  });

  CLI::App* restore = app.add_subcommand(
      "restore-originals",
      "Remove every installed package, the last installed first, and put back the game's "
      "original files");
  restore->callback([&context] {
    ArchiveCycle cycle(context.Game());
    // The outcome of the removal goes to Finish unchanged, as with reapply, so this callback does
    // not judge success itself.
    context.Finish(RestoreOriginals(cycle, context.host));
  });
}

}  // namespace orvane::cli
