#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::test {

struct CliResult {
  int status = -1;  // the program's exit status
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};

// Shows the whole result when an expectation on it fails.
void PrintTo(const CliResult& result, std::ostream* os);

// Runs the built orvane-dlc with the arguments as its argument vector (bytes; on
// Windows in the system's code page), from the test's current folder, with standard
// input empty and without ORVANE_GAME in its environment.
CliResult RunCli(const std::vector<std::string>& args);

// Where and how a run starts.
struct CliStart {
  std::filesystem::path folder;          // the current folder; empty: the test's
  std::vector<std::string> environment;  // "NAME=VALUE" added to it (ORVANE_GAME is not inherited)
  std::filesystem::path program;         // empty: the built orvane-dlc
  // Standard output and error on a terminal (through script(1)); POSIX only.
  bool terminal = false;
};
CliResult RunCliFrom(const CliStart& start, const std::vector<std::string>& args);

// A run of orvane-dlc that goes on while the test does something else, started as
// RunCliFrom starts it; its end is waited for at the latest when the object goes.
class RunningCli {
 public:
  RunningCli(const CliStart& start, const std::vector<std::string>& args);
  ~RunningCli();
  RunningCli(const RunningCli&) = delete;
  RunningCli& operator=(const RunningCli&) = delete;

  // Ctrl+C, as the terminal or console gives it: SIGINT on POSIX; on Windows the
  // console's Ctrl+C event, through the program's own console.
  void Interrupt();
  // Whether it has ended (without waiting).
  bool Ended();
  // Waits for its end.
  CliResult Wait();

 private:
  struct Run;
  std::unique_ptr<Run> run_;
  bool waited_ = false;
};

// Whether RunCliFrom can give the program a terminal here: never on Windows, where
// a console cannot be handed to a program with its output kept.
bool CanRunOnATerminal();

// The built orvane-dlc.
std::filesystem::path CliProgram();

// The same with "--game game" in front of the arguments.
CliResult RunCliIn(const std::filesystem::path& game, std::vector<std::string> args);

}  // namespace orvane::test
