/*
 * Creates the folders a patch run works on, puts the tools in place, and reads back what the run
 * logged and left behind. SetUp has to run before the install helpers, which copy into the tools
 * folder it creates.
 */
#include "patching_fixture.h"

#include "support/game_builder.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

namespace orvane::test {

namespace fs = std::filesystem;

void ToolsFolderFixture::SetUp() {
  for (const auto& folder : {Assets(), Pending(), Tools()}) fs::create_directories(folder);
  log_ = temp_.path() / "tools.log";
  logVariable_.emplace("ORVANE_TOOL_LOG", PathToBytes(log_));
}

void ToolsFolderFixture::TearDown() { logVariable_.reset(); }

void ToolsFolderFixture::InstallDecompressor() {
  const fs::path target = Tools() / "decompress.exe";
  fs::copy_file(ORVANE_DECOMPRESS_TOOL, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
}

void ToolsFolderFixture::InstallPatcher(bool logging) {
  const fs::path target = Tools() / "bspatch.exe";
  // Either way the real patch tool does the work; with logging, a scripted tool first logs the
  // call, then passes its arguments on.
  if (!logging) {
    fs::copy_file(ORVANE_BSPATCH, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    return;
  }
  InstallTool(target, "log\nrun " + ToolDoubles::Word(ORVANE_BSPATCH) + " $@\n");
}

std::vector<std::string> ToolsFolderFixture::LogLines() const {
  std::vector<std::string> lines;
  // No log file yields an empty list, which is how tests see that no tool ran.
  if (!fs::exists(log_)) return lines;
  std::istringstream in(ReadBytes(log_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ToolsFolderFixture::Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_directory()) name += "/";
    names.push_back(name);
  }
  // Directory iteration has no specified order, so sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ToolsFolderFixture::MakePatch(const std::string& oldBytes, const std::string& newBytes) {
  // The counter gives each patch its own path, so calls within one test don't collide.
  return MakeBsdiffPatch(ORVANE_BSDIFF, temp_.path() / ("bsdiff" + std::to_string(patches_++)),
                         oldBytes, newBytes);
}

std::string ToolName(std::string name) {
#ifdef _WIN32
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
#endif
  return name;
}

std::string AssetBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  // The standard fixes mt19937's output, so equal size and seed give equal bytes, each from 0 to
  // 250.
  for (auto& b : bytes) b = static_cast<char>(rng() % 251);
  return bytes;
}

}  // namespace orvane::test
