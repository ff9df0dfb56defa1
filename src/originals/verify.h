#pragma once

#include <optional>
#include <string>
#include <vector>

#include "originals/originals.h"
#include "platform/game_folder.h"
#include "record/install_record.h"

namespace orvane {

// Every game file that an install record or the originals' index names, against what
// it should hold now: what the last package to change it placed (an archive: each
// member the packages edited as their records say, the others as the original holds
// them), else the original.
struct CheckedFile {
  enum class State { AsInstalled, ChangedOutside, Missing };
  std::string path;  // relative to the game folder: "config\coalesced.ini"
  State state = State::AsInstalled;
  std::vector<std::string> packages;  // the installed packages that changed it
  std::vector<std::string> members;   // an archive changed outside: the members that differ
};

struct GameCheck {
  std::vector<CheckedFile> files;  // in the order: records' files, then the index's
  OriginalsSpace originals;
  bool AllAsInstalled() const;
  const CheckedFile* Find(std::string_view path) const;
};

// How hard to look: Full reads every file and writes nothing; Quick passes over a file
// whose size and time are those of the last quick check that found it as installed,
// reads the rest, and notes the stamps for the next one (best effort).
enum class CheckDepth { Full, Quick };

// Throws Error when an install record cannot be read.
GameCheck CheckGameFiles(const GameFolder& game, CheckDepth depth = CheckDepth::Full);

// "as-installed", "changed", "missing".
std::string_view StateWord(CheckedFile::State state);

// For the person: one line per file that is not as installed; empty when all are.
std::string DescribeCheck(const GameCheck& check);

}  // namespace orvane
