#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "action/outcome.h"
#include "platform/game_folder.h"
#include "platform/interrupt.h"
#include "base/host.h"
#include "transaction/transaction.h"

namespace orvane::cli {

// JSON output keeps its keys in the order they are written.
using Json = nlohmann::ordered_json;

// Messages go to standard output; halts and failures to standard error, and they
// make the command end with status 1. Progress goes to standard error when that is
// a terminal (a script that keeps it gets the messages alone).
//
// Once CatchInterrupts was called, Ctrl+C cancels the action: Progress and PumpEvents
// throw Cancelled (an outside tool that runs is ended with it) and CommitBegins says
// no, until the commit begins; from then on Ctrl+C waits for the action's end.
class CliHost : public Host {
 public:
  CliHost();
  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  void Progress(std::string_view stage) override;
  void PumpEvents() override;
  bool CommitBegins() override;
  bool Failed() const { return failed_; }

  // For the rest of the program's run (commands that change the game folder).
  void CatchInterrupts();
  // The same for a command that is a commit from its start (recovery).
  void HoldInterrupts() {
    CatchInterrupts();
    commitBegun_ = true;
  }
  // Whether Ctrl+C came, and the exit status that says so.
  bool Interrupted() const { return interrupts_ && interrupts_->Interrupted(); }
  int InterruptStatus() const;
  // Whether it came once the commit had begun, so the action was completed.
  bool InterruptedDuringCommit() const { return commitBegun_ && Interrupted(); }

 private:
  void ThrowWhenCancelled() const;

  bool failed_ = false;
  bool progress_ = false;
  bool commitBegun_ = false;
  std::optional<InterruptCatcher> interrupts_;
};

// A command line that asks for what cannot be done: ends the program with status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// The environment variable that names the game folder when --game does not.
inline constexpr const char* kGameVariable = "ORVANE_GAME";

struct Context {
  std::string gameDir;  // --game; empty: kGameVariable, then the current folder, then ours
  CliHost host;
  int exitCode = 0;

  // The game folder: --game DIR, else the folder kGameVariable names, else the
  // current folder when it is a game folder, else the program's folder when it is
  // one; its package folders are made when missing. Throws UsageError when none is, or
  // when the folder named is none; Error when a package folder cannot be made.
  GameFolder Game() const;
  // Ends the command with status 1 when the action halted.
  void Finish(ActionOutcome outcome) {
    if (outcome == ActionOutcome::Halted) exitCode = 1;
  }
  // For commands without an outcome: status 1 when a halt or failure was shown.
  void FinishAction() {
    if (host.Failed()) exitCode = 1;
  }
};

// The commands of each commands_*.cpp; main.cpp adds them in the order --help lists them.
void RegisterInstallCommands(CLI::App& app, Context& context);    // list, info, owner, install, recover
void RegisterUninstallCommands(CLI::App& app, Context& context);  // uninstall
void RegisterOriginalsCommands(CLI::App& app, Context& context);  // verify, reapply, restore-originals
void RegisterAddCommands(CLI::App& app, Context& context);        // add
void RegisterLogCommands(CLI::App& app, Context& context);        // log
void RegisterIdsCommands(CLI::App& app, Context& context);        // ids list, ids set
void RegisterPackageCommands(CLI::App& app, Context& context);    // package check
void RegisterIniCommands(CLI::App& app, Context& context);        // ini ..., normalize
void RegisterArchiveCommands(CLI::App& app, Context& context);    // archive ...

// The package file in folder that name means: "Name.ini", "Name" (the ".ini" may be left
// out), or a path to it in folder (relative to the current folder or the game folder);
// nullopt when no such file is there, or the path is into the other package folder.
// Throws Error for any other name.
std::optional<Path> PackageIn(const Path& folder, const std::string& name);

// Steps (of a plan, or of an action in the log) as --json prints them.
Json StepsJson(const std::vector<StepRecord>& steps);

// Prints the plan of install --dry-run or uninstall --dry-run (as JSON when json) and
// ends the command: status 1 when there is no plan (the action would halt).
void PrintPlan(Context& context, std::string_view action, const Path& package,
               const std::optional<std::vector<StepRecord>>& plan, bool json);

// How outside bytes (package texts, file names, archive contents) are shown, so that
// none can drive the terminal: control bytes and DEL become "\xHH" ("\x1b").
enum class Shown {
  Text,  // a text of lines: LF, CR LF and TAB are kept
  Line,  // a name or value: stays on one line, so LF, CR and TAB are escaped too
};
std::string Printable(std::string_view bytes, Shown shown);

// Writes text to standard output as Printable(text, Shown::Text); outside names in
// it are made Printable(name, Shown::Line) first.
void WriteOut(std::string_view text);

// text with LF line ends, as all the program's output has them on every system (CR LF
// becomes LF).
std::string WithLfLineEnds(std::string_view text);

// Validates a NAME argument: not empty (PackageIn tells the rest).
CLI::Validator PackageName();

// Outside bytes as a JSON string: UTF-8 when they are valid UTF-8, else read as
// Latin-1 (8-bit text of the package's code page cannot be told apart otherwise).
std::string JsonText(std::string_view bytes);

// Writes the value to standard output, indented, with a line end.
void WriteJson(const Json& value);

}  // namespace orvane::cli
