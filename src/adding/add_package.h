#pragma once

#include <string>
#include <vector>

#include "base/host.h"
#include "platform/game_folder.h"

// Adding a package: its file, its preview and every file it names are copied from the
// folder they came in, or from the archive (zip, 7z, rar, tar) the player downloaded,
// into the pending folder, where the lists offer it for install.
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

// Whether source names a downloaded archive (by its name: ".zip", ".7z", ...) rather
// than a package file or a folder.
bool IsArchiveToAdd(const Path& source);

// The packages in the archive: its "*.ini" files with a package section, at any depth,
// by their names in the archive ("Pack/Pack.ini"), in archive order. Throws Error for
// an archive that is refused (see ReadDownloadArchive).
std::vector<std::string> PackagesInArchive(const Path& archive);

// Adds the packages of the archive named (names as PackagesInArchive gives them,
// letter case aside; none: the one package the archive holds, Error when it holds
// several). Each package's preview and files are taken from its folder in the archive,
// as AddPackage takes them from a folder, with the same checks; the archive's own
// checks come first, and nothing is written until every package passed them all.
// Logged as AddPackage is.
std::vector<AddedPackage> AddPackagesFromArchive(const GameFolder& game, Host& host,
                                                 const Path& archive,
                                                 const std::vector<std::string>& packages);

// Reads and checks the package at source (see PackageToAdd; an archive: the one package
// it holds, see AddPackagesFromArchive) and copies it, its preview
// picture (when there is one) and the files of its [Files] and [Patch] lines into the
// pending folder. Refuses (Error), before anything is copied, a package that fails its
// checks or is installed already, one whose named files are missing, and one whose
// files would replace a waiting file of the same name with other bytes. The copies go
// to temporary names first; the package file comes last, so the lists never offer a
// package whose files are still on their way. A failure on the way takes back what
// was added. Holds the folder lock meanwhile (Error when another action has it).
// The action log gets an "adding" entry for each package added, with the files it
// copied, or one with the refusal, named after source; host hears when the log cannot
// be written. host.CommitBegins() is asked once every check has passed, just before
// the first copy: when it says no, Cancelled is thrown and nothing is added.
AddedPackage AddPackage(const GameFolder& game, Host& host, const Path& source);

// "Name.ini added: 3 files copied to dlc\toinstall." and the like.
std::string DescribeAdded(const AddedPackage& added);

}  // namespace orvane
