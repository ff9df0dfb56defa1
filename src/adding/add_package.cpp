#include "adding/add_package.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "package/package.h"
#include "package/package_info.h"
#include "package/package_lists.h"
#include "platform/error.h"
#include "platform/folder_lock.h"

namespace orvane {
namespace {

// A file the package brings, where it is and where it goes.
struct Wanted {
  std::string name;  // as the package names it, relative to its folder
  std::string line;  // "[Files] line2", for messages; "" for the package and its preview
  std::optional<Path> source;
  std::optional<Path> target;
};

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += "\r\n  " + name;
  return text;
}

Error Refusal(const std::string& packageName, const std::string& why) {
  return Error("The package \"" + packageName + "\" was not added: " + why);
}

// The files of package, the package file itself last.
std::vector<Wanted> WantedFiles(const Package& package, const Path& sourcePackage) {
  std::vector<Wanted> wanted;
  if (const auto preview = PackagePreviewPath(sourcePackage)) {
    wanted.push_back({PathToBytes(preview->filename()), "", preview, std::nullopt});
  }
  for (const FileLine& line : package.files) {
    wanted.push_back({line.name, "[Files] " + line.key, std::nullopt, std::nullopt});
  }
  for (const PatchLine& line : package.patch) {
    if (line.entry) {
      wanted.push_back(
          {line.entry->resultAsset + ".diff", "[Patch] " + line.key, std::nullopt, std::nullopt});
    }
  }
  wanted.push_back({package.FileName(), "", sourcePackage, std::nullopt});
  return wanted;
}

// The folders between folder (which exists) and file that do not exist yet, the
// outermost first.
std::vector<Path> MissingFolders(const Path& folder, const Path& file) {
  std::vector<Path> missing;
  for (Path at = file.parent_path(); at != folder && at.has_relative_path() && !FolderExists(at);
       at = at.parent_path()) {
    missing.insert(missing.begin(), at);
  }
  return missing;
}

Path PartName(const Path& target) {
  return target.parent_path() / PathFromBytes(PathToBytes(target.filename()) + ".adding");
}

// Copies every (source, target) pair: first to temporary names beside the targets,
// then renamed into place in order. Any failure removes what was made.
void CopyInto(const Path& folder, const std::vector<std::pair<Path, Path>>& copies) {
  std::vector<Path> madeFolders;
  std::vector<Path> parts;
  std::vector<Path> placed;
  try {
    for (const auto& [source, target] : copies) {
      for (const Path& missing : MissingFolders(folder, target)) {
        if (std::find(madeFolders.begin(), madeFolders.end(), missing) != madeFolders.end())
          continue;
        MakeFolder(missing);
        madeFolders.push_back(missing);
      }
      const Path part = PartName(target);
      parts.push_back(part);
      CopyFileTo(source, part);
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
      MoveFileTo(parts[i], copies[i].second);
      placed.push_back(copies[i].second);
    }
  } catch (const Error&) {
    // What was added goes again; the folder is left as it was found.
    auto quietly = [](auto&& undo) {
      try {
        undo();
      } catch (const Error&) {
      }
    };
    for (const Path& file : placed) quietly([&] { RemoveFileIfPresent(file); });
    for (const Path& part : parts) quietly([&] { RemoveFileIfPresent(part); });
    for (auto at = madeFolders.rbegin(); at != madeFolders.rend(); ++at) {
      quietly([&] { static_cast<void>(RemoveFolder(*at)); });
    }
    throw;
  }
}

}  // namespace

Path PackageToAdd(const Path& source) {
  if (FileExists(source)) {
    if (!IsPackageFileName(PathToBytes(source.filename()))) {
      throw Error("\"" + PathToBytes(source) + "\" is not a package file (*.ini).");
    }
    return source;
  }
  if (!FolderExists(source)) {
    throw Error("There is nothing to add at \"" + PathToBytes(source) + "\".");
  }
  const std::vector<std::string> packages = ListPackageFiles(source);
  if (packages.empty()) {
    throw Error("The folder \"" + PathToBytes(source) + "\" holds no package file (*.ini).");
  }
  if (packages.size() > 1) {
    throw Error("The folder \"" + PathToBytes(source) +
                "\" holds several package files; add them one at a time:" + Names(packages));
  }
  return source / PathFromBytes(packages.front());
}

AddedPackage AddPackage(const GameFolder& game, const Path& source) {
  // No install or removal may move files of the pending folder meanwhile.
  FolderLock lock(game);
  const Path sourcePackage = PackageToAdd(source);
  const Path sourceFolder = sourcePackage.parent_path();
  const Package package = ParsePackage(sourcePackage, ReadFile(sourcePackage));
  const std::string packageName = package.FileName();

  if (const auto problems = CheckForInstall(package); !problems.empty()) {
    throw Error(DescribeProblems(sourcePackage, problems));
  }
  if (const auto installed = SafeJoin(game.InstalledFolder(), packageName);
      installed && FileExists(*installed)) {
    throw Refusal(packageName, "a package of that name is installed. Remove it first.");
  }

  std::vector<Wanted> wanted = WantedFiles(package, sourcePackage);
  std::vector<std::string> missing;
  for (Wanted& file : wanted) {
    if (!file.source) file.source = SafeJoin(sourceFolder, file.name);
    if (!file.source || !FileExists(*file.source)) {
      missing.push_back(file.name + (file.line.empty() ? "" : " (" + file.line + ")"));
    }
  }
  if (!missing.empty()) {
    throw Refusal(packageName, "these files it names are not in \"" + PathToBytes(sourceFolder) +
                                   "\":" + Names(missing));
  }

  const Path pending = game.PendingFolder();
  if (!FolderExists(pending)) {
    throw Error::OnPath("Cannot add the package to", pending, "the folder does not exist");
  }
  AddedPackage added{packageName, {}, {}};
  std::vector<std::pair<Path, Path>> copies;
  std::vector<std::string> clashes;
  for (Wanted& file : wanted) {
    file.target = SafeJoin(pending, file.name);
    if (!file.target) throw Refusal(packageName, "the name \"" + file.name + "\" is not allowed.");
    // The same file named twice (letter case aside) is copied once.
    const bool twice = std::any_of(copies.begin(), copies.end(), [&](const auto& copy) {
      return EqualsIgnoringCase(PathToBytes(copy.second), PathToBytes(*file.target));
    });
    if (twice) continue;
    if (FolderExists(*file.target)) {
      clashes.push_back(file.name + " (a folder)");
    } else if (FileExists(*file.target)) {
      if (*file.source == *file.target || ReadFile(*file.source) == ReadFile(*file.target)) {
        added.alreadyThere.push_back(file.name);
      } else {
        clashes.push_back(file.name);
      }
      continue;
    }
    copies.emplace_back(*file.source, *file.target);
    added.copied.push_back(file.name);
  }
  if (!clashes.empty()) {
    throw Refusal(packageName,
                  "\"" + PathToBytes(pending) +
                      "\" already holds other files of the same names, waiting for another "
                      "package:" +
                      Names(clashes));
  }
  CopyInto(pending, copies);
  return added;
}

std::string DescribeAdded(const AddedPackage& added) {
  const std::size_t n = added.copied.size();
  std::string text = added.packageName + " added: " + std::to_string(n) +
                     (n == 1 ? " file" : " files") + " copied to " + ShownName("dlc\\toinstall") + ".";
  if (!added.alreadyThere.empty()) {
    const std::size_t m = added.alreadyThere.size();
    text += " " + std::to_string(m) + (m == 1 ? " file was" : " files were") +
            " there already with the same contents.";
  }
  return text;
}

}  // namespace orvane
