#pragma once

#include <filesystem>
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

// Runs the built orvane-dlc with the arguments (no NUL bytes in them).
CliResult RunCli(const std::vector<std::string>& args);

// The same with "--game game" in front of the arguments.
CliResult RunCliIn(const std::filesystem::path& game, std::vector<std::string> args);

}  // namespace orvane::test
