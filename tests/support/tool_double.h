#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/environment.h"
#include "support/temp_dir.h"

// Outside tools that do what a test says, through the project's tool double
// (tools/tool_double: its steps are described there), the same natively and under Wine.
namespace orvane::test {

class ToolDoubles {
 public:
  // toolDouble is the built tool double (ORVANE_TOOL_DOUBLE). ORVANE_TOOL_SCRIPTS names
  // a fresh folder of steps while the object lives.
  explicit ToolDoubles(const std::filesystem::path& toolDouble);

  // The tool double as program (its file name is the tool's name, say "bspatch.exe"),
  // doing steps, one a line. An earlier tool of that name is replaced.
  void Install(const std::filesystem::path& program, std::string_view steps) const;

  // path as a word of a step: absolute, so that it holds in the tool's own folder.
  static std::string Word(const std::filesystem::path& path);

 private:
  std::filesystem::path toolDouble_;
  TempDir steps_;
  ScopedEnvironment variable_;
};

}  // namespace orvane::test
