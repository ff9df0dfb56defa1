/*
 * Fakes an outside tool by copying one prebuilt program to the tool's path and writing its steps
 * to a file of the same name in a shared steps folder.
 */
#include "support/tool_double.h"

#include <stdexcept>

#include "platform/fs.h"

namespace orvane::test {

namespace fs = std::filesystem;

// steps_ is declared before variable_, so its folder exists when its path is read here and
// outlives the variable.
ToolDoubles::ToolDoubles(const fs::path& toolDouble)
    : toolDouble_(fs::absolute(toolDouble)),
      variable_("ORVANE_TOOL_SCRIPTS", PathToBytes(steps_.path())) {}

// Steps are keyed by file name alone: a/x.exe and b/x.exe share one steps file.
void ToolDoubles::Install(const fs::path& program, std::string_view steps) const {
  if (program.filename().empty()) throw std::invalid_argument("no tool name");
  if (program.has_parent_path()) fs::create_directories(program.parent_path());
  fs::remove(program);  // mingw's copy_file cannot replace a file of the same drive
  fs::copy_file(toolDouble_, program);
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
  WriteBytes(steps_.path() / program.filename(), steps);
}

std::string ToolDoubles::Word(const fs::path& path) {
  const std::string word = PathToBytes(fs::absolute(path));
  // The check covers the whole absolute path, so a blank in the working directory also makes a
  // relative path throw.
  if (word.find_first_of(" \t") != std::string::npos) {
    throw std::invalid_argument("a step word cannot hold a blank: " + word);
  }
  return word;
}

}  // namespace orvane::test
