#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "archive/archive_cycle.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace orvane::test {

// Every regular file directly in folder (hidden ones too), by name as bytes
// (path::string() would give UTF-8 on Windows, not the code page's bytes).
inline std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) files[PathToBytes(e.path().filename())] = ReadBytes(e.path());
  }
  return files;
}

// A game folder with "dlc" and "config" and its archive cycle.
class GameFixture {
 public:
  GameFixture() : cycle(GameFolder(dir.path())) {
    std::filesystem::create_directories(dir.path() / "dlc");
    std::filesystem::create_directories(dir.path() / "config");
  }
  std::filesystem::path Root() const { return dir.path(); }
  std::filesystem::path Work() const { return dir.path() / "dlc" / "temp"; }

  TempDir dir;
  ArchiveCycle cycle;
};

}  // namespace orvane::test
