#pragma once

#include <string>
#include <vector>

namespace orvane::test {

struct CliResult {
  int status = -1;  // the program's exit status
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};

// Runs the built orvane-dlc with the arguments (no NUL bytes in them).
CliResult RunCli(const std::vector<std::string>& args);

}  // namespace orvane::test
