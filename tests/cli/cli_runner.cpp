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

CliResult RunCli(const std::vector<std::string>& args) {
  TempDir capture;
  const auto outFile = capture.path() / "out";
  const auto errFile = capture.path() / "err";
  std::string command = Quoted(ORVANE_DLC_PROGRAM);
  for (const auto& arg : args) command += " " + Quoted(arg);
  command += " >" + Quoted(outFile.string()) + " 2>" + Quoted(errFile.string());
  const int raw = std::system(command.c_str());
  if (raw == -1) throw std::runtime_error("cannot run " + command);
  CliResult result;
  // std::system returns the shell's wait status; the exit code is its second byte.
  result.status = (raw >> 8) & 0xff;
  result.out = ReadBytes(outFile);
  result.err = ReadBytes(errFile);
  return result;
}

CliResult RunCliIn(const std::filesystem::path& game, std::vector<std::string> args) {
  args.insert(args.begin(), {"--game", game.string()});
  return RunCli(args);
}

}  // namespace orvane::test
