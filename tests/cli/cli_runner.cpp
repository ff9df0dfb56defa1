#include "cli_runner.h"

#include <cstdlib>
#include <stdexcept>

#include "support/temp_dir.h"

namespace orvane::test {
namespace {

std::string Quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

void PrintTo(const CliResult& result, std::ostream* os) {
  *os << "status " << result.status << "\n--- stdout\n"
      << result.out << "\n--- stderr\n"
      << result.err;
}

CliResult RunCli(const std::vector<std::string>& args) { return RunCliFrom({}, args); }

CliResult RunCliFrom(const CliStart& start, const std::vector<std::string>& args) {
  TempDir capture;
  const auto outFile = capture.path() / "out";
  const auto errFile = capture.path() / "err";
  std::string command = "env -u ORVANE_GAME";
  for (const auto& variable : start.environment) command += " " + Quoted(variable);
  command += " " + Quoted(start.program.empty() ? ORVANE_DLC_PROGRAM : start.program.string());
  for (const auto& arg : args) command += " " + Quoted(arg);
  if (start.terminal) {
    // script gives the program a terminal and copies what it writes there to out.
    command = "script -qec " + Quoted(command) + " /dev/null";
  }
  command += " </dev/null >" + Quoted(outFile.string()) + " 2>" + Quoted(errFile.string());
  if (!start.folder.empty()) command = "cd " + Quoted(start.folder.string()) + " && " + command;
  const int raw = std::system(command.c_str());
  if (raw == -1) throw std::runtime_error("cannot run " + command);
  CliResult result;
  // std::system returns the shell's wait status; the exit code is its second byte.
  result.status = (raw >> 8) & 0xff;
  result.out = ReadBytes(outFile);
  result.err = ReadBytes(errFile);
  return result;
}

bool CanRunOnATerminal() {
  return std::system("script -qec true /dev/null </dev/null >/dev/null 2>&1") == 0;
}

CliResult RunCliIn(const std::filesystem::path& game, std::vector<std::string> args) {
  args.insert(args.begin(), {"--game", game.string()});
  return RunCli(args);
}

}  // namespace orvane::test
