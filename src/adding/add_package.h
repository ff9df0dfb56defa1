#pragma once

#include <string>
#include <vector>

#include "platform/game_folder.h"

// Adding a package: its file, its preview and every file it names are copied from the
// folder they came in into the pending folder, where the lists offer it for install.
namespace orvane {

struct AddedPackage {
  std::string packageName;                // "Name.ini"
  std::vector<std::string> copied;        // names in the pending folder, copied now
  std::vector<std::string> alreadyThere;  // the same bytes were waiting already
};

// The package file that source names: source itself when it is a file, else the one
// package file ("*.ini") of the folder source. Throws Error when there is none, or
// more than one.
Path PackageToAdd(const Path& source);

// Reads and checks the package at source (see PackageToAdd) and copies it, its preview
// picture (when there is one) and the files of its [Files] and [Patch] lines into the
// pending folder. Refuses (Error), before anything is copied, a package that fails its
// checks or is installed already, one whose named files are missing, and one whose
// files would replace a waiting file of the same name with other bytes. The copies go
// to temporary names first; the package file comes last, so the lists never offer a
// package whose files are still on their way. A failure on the way takes back what
// was added. Holds the folder lock meanwhile (Error when another action has it).
AddedPackage AddPackage(const GameFolder& game, const Path& source);

// "Name.ini added: 3 files copied to dlc\toinstall." and the like.
std::string DescribeAdded(const AddedPackage& added);

}  // namespace orvane
