#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "package/outcome.h"
#include "platform/game_folder.h"
#include "platform/host.h"

namespace orvane::cli {

// Messages go to standard output; halts and failures to standard error, and they
// make the command end with status 1. Progress goes to standard error.
class CliHost : public Host {
 public:
  void ShowMessage(std::string_view text, std::string_view title, Icon icon) override;
  void Progress(std::string_view stage) override;
  bool Failed() const { return failed_; }

 private:
  bool failed_ = false;
};

struct Context {
  std::string gameDir;  // --game; empty means the executable's folder
  CliHost host;
  int exitCode = 0;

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

using Registrar = void (*)(CLI::App& app, Context& context);

// Each commands_*.cpp registers its subcommands with one static instance of this.
struct RegisterCommands {
  explicit RegisterCommands(Registrar registrar);
};

// The package file name in folder, as the lists offer it (a plain "*.ini" name);
// nullopt when no such file is there. Throws Error for any other name.
std::optional<Path> PackageIn(const Path& folder, const std::string& name);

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

}  // namespace orvane::cli
