#include "adding/add_package.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "action/action.h"
#include "base/text.h"
#include "download/download_archive.h"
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
  const std::string* bytes = nullptr;  // from an archive, instead of source
  std::optional<Path> target;
};

// A file to put in the pending folder: a copy of a file, or bytes from an archive.
struct Copy {
  Path source;
  const std::string* bytes = nullptr;
  Path target;
};

// What a package brings, checked, and what adding it copies.
struct AddPlan {
  AddedPackage added;
  std::vector<Copy> copies;  // the package file last
  std::string from;          // where it is copied from, for the log
};

// Where a package's files come from: a folder, or a folder inside an archive.
struct PackageSource {
  Path packagePath;  // in an archive: the archive's path, then the names inside it
  std::string where;  // the folder, for messages
  std::string packageText;
  const std::string* packageInArchive = nullptr;  // the archive's bytes of packageText
  // The bytes of name relative to the package's folder in the archive; nullptr when
  // there is no such file. Unset for a folder.
  std::function<const std::string*(const std::string&)> inArchive;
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
std::vector<Wanted> WantedFiles(const Package& package, const PackageSource& from) {
  const Path& sourcePackage = from.packagePath;
  std::vector<Wanted> wanted;
  if (from.inArchive) {
    const std::string preview = package.FileName() + ".jpg";
    if (const std::string* bytes = from.inArchive(preview)) {
      wanted.push_back({preview, "", std::nullopt, bytes, std::nullopt});
    }
  } else if (const auto preview = PackagePreviewPath(sourcePackage)) {
    wanted.push_back({PathToBytes(preview->filename()), "", preview, nullptr, std::nullopt});
  }
  for (const FileLine& line : package.files) {
    wanted.push_back({std::string(line.name), "[Files] " + std::string(line.key), std::nullopt,
                      nullptr, std::nullopt});
  }
  for (const PatchLine& line : package.patch) {
    if (line.entry) {
      wanted.push_back(
          {line.entry->resultAsset + ".diff", "[Patch] " + std::string(line.key), std::nullopt, nullptr,
           std::nullopt});
    }
  }
  if (from.inArchive) {
    wanted.push_back(
        {package.FileName(), "", std::nullopt, from.packageInArchive, std::nullopt});
  } else {
    wanted.push_back({package.FileName(), "", sourcePackage, nullptr, std::nullopt});
  }
  return wanted;
}

// The action log's entry of a package added as planned: the files it copied.
MadeChanges Logged(const GameFolder& game, const AddPlan& plan) {
  MadeChanges made{plan.added.packageName, {}};
  for (const Copy& copy : plan.copies) {
    made.changes.push_back({StepRecord::Kind::Create,
                            PathToBytes(copy.target.lexically_relative(game.Root())), "",
                            "from " + plan.from, {}});
  }
  return made;
}

ActionName Adding(const Path& source) { return {"adding", PathToBytes(source.filename())}; }

// The names of files in a package folder as the file system matches them.
bool SameFileName(std::string_view a, std::string_view b) {
  return EqualsIgnoringCase(ReplaceAll(a, "/", "\\"), ReplaceAll(b, "/", "\\"));
}

// The waiting packages but packageName that bring a file named name (their preview,
// [Files] or [Patch] files); a package that cannot be read is passed over.
std::vector<std::string> WaitingFor(const Path& pending, const std::string& packageName,
                                    const std::string& name) {
  std::vector<std::string> owners;
  for (const std::string& other : ListPackageFiles(pending)) {
    if (EqualsIgnoringCase(other, packageName)) continue;
    try {
      const Path path = JoinFixed(pending, other);
      const Package package = ParsePackage(path, ReadPackageText(path, "read"));
      for (const Wanted& file : WantedFiles(package, {path, {}, {}, nullptr, {}})) {
        if (SameFileName(file.name, name)) {
          owners.push_back(other);
          break;
        }
      }
    } catch (const Error&) {
    }
  }
  return owners;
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

// Puts every copy in place: first under temporary names beside the targets, then
// renamed into place in order. Any failure removes what was made.
void CopyInto(const Path& folder, const std::vector<Copy>& copies) {
  std::vector<Path> madeFolders;
  std::vector<Path> parts;
  std::vector<Path> placed;
  try {
    for (const Copy& copy : copies) {
      for (const Path& missing : MissingFolders(folder, copy.target)) {
        if (std::find(madeFolders.begin(), madeFolders.end(), missing) != madeFolders.end())
          continue;
        MakeFolder(missing);
        madeFolders.push_back(missing);
      }
      const Path part = PartName(copy.target);
      parts.push_back(part);
      if (copy.bytes) {
        WriteFile(part, *copy.bytes);
      } else {
        CopyFileTo(copy.source, part);
      }
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
      MoveFileTo(parts[i], copies[i].target);
      placed.push_back(copies[i].target);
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
      throw Error("\"" + PathToBytes(source) +
                  "\" is not a package file (*.ini), nor an archive the program reads (.zip, "
                  ".7z, .rar, .tar).");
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

namespace {

// Every check of adding the package, before anything is written.
AddPlan PlanAdd(const GameFolder& game, const PackageSource& from) {
  const Path& sourcePackage = from.packagePath;
  const Package package = ParsePackage(sourcePackage, from.packageText);
  const std::string packageName = package.FileName();

  if (const auto problems = CheckForInstall(package); !problems.empty()) {
    throw Error(DescribeProblems(sourcePackage, problems));
  }
  if (const auto installed = SafeJoin(game.InstalledFolder(), packageName);
      installed && FileExists(*installed)) {
    throw Refusal(packageName, "a package of that name is installed. Remove it first.");
  }

  std::vector<Wanted> wanted = WantedFiles(package, from);
  std::vector<std::string> missing;
  for (Wanted& file : wanted) {
    bool found = false;
    if (file.bytes) {
      found = true;
    } else if (from.inArchive) {
      file.bytes = from.inArchive(file.name);
      found = file.bytes != nullptr;
    } else {
      if (!file.source) file.source = SafeJoin(sourcePackage.parent_path(), file.name);
      found = file.source && FileExists(*file.source);
    }
    if (!found) missing.push_back(file.name + (file.line.empty() ? "" : " (" + file.line + ")"));
  }
  if (!missing.empty()) {
    throw Refusal(packageName,
                  "these files it names are not in \"" + from.where + "\":" + Names(missing));
  }

  const Path pending = game.PendingFolder();
  if (!FolderExists(pending)) {
    throw Error::OnPath("Cannot add the package to", pending, "the folder does not exist");
  }
  AddPlan plan{{packageName, {}, {}}, {}, from.where};
  std::vector<std::string> clashes;
  for (Wanted& file : wanted) {
    file.target = SafeJoin(pending, file.name);
    if (!file.target) throw Refusal(packageName, "the name \"" + file.name + "\" is not allowed.");
    // The same file named twice (letter case aside) is copied once.
    const bool twice = std::any_of(plan.copies.begin(), plan.copies.end(), [&](const Copy& copy) {
      return EqualsIgnoringCase(PathToBytes(copy.target), PathToBytes(*file.target));
    });
    if (twice) continue;
    if (FolderExists(*file.target)) {
      clashes.push_back(file.name + " (a folder)");
    } else if (FileExists(*file.target)) {
      // A slice at a time: a large file is never held twice.
      const bool same =
          file.bytes ? FileHoldsBytes(*file.target, *file.bytes)
                     : *file.source == *file.target || SameFileContents(*file.source, *file.target);
      if (same) {
        plan.added.alreadyThere.push_back(file.name);
      } else if (EqualsIgnoringCase(file.name, packageName)) {
        clashes.push_back(file.name + " (another version of this package)");
      } else {
        const std::vector<std::string> owners = WaitingFor(pending, packageName, file.name);
        std::string of;
        for (const auto& owner : owners) of += (of.empty() ? "" : ", ") + owner;
        clashes.push_back(file.name + (of.empty() ? "" : " (of " + of + ")"));
      }
      continue;
    }
    plan.copies.push_back({file.source.value_or(Path()), file.bytes, *file.target});
    plan.added.copied.push_back(file.name);
  }
  if (!clashes.empty()) {
    throw Refusal(packageName,
                  "\"" + PathToBytes(pending) +
                      "\" already holds other files of the same names, waiting for another "
                      "package:" +
                      Names(clashes));
  }
  return plan;
}

// An archive's files by name ("/" between folders), letter case aside.
using ArchiveIndex = std::map<std::string, const ArchiveFile*>;

ArchiveIndex IndexOf(const std::vector<ArchiveFile>& files) {
  ArchiveIndex index;
  for (const ArchiveFile& file : files) index.emplace(LowerAscii(file.name), &file);
  return index;
}

// name (as a package names it, "\" or "/" between folders) inside folder of the archive,
// as the index spells it; "" for a name that leads out.
std::string ArchiveKey(const std::string& folder, const std::string& name) {
  std::string key = LowerAscii(folder);
  std::string component;
  auto take = [&]() -> bool {
    if (component == "..") return false;
    if (!component.empty() && component != ".") key += (key.empty() ? "" : "/") + component;
    component.clear();
    return true;
  };
  for (const char c : LowerAscii(name)) {
    if (c == '/' || c == '\\') {
      if (!take()) return "";
    } else {
      component += c;
    }
  }
  return take() ? key : "";
}

std::string FolderOf(const std::string& archiveName) {
  const auto slash = archiveName.rfind('/');
  return slash == std::string::npos ? "" : archiveName.substr(0, slash);
}

std::string LastComponent(const std::string& archiveName) {
  const auto slash = archiveName.rfind('/');
  return slash == std::string::npos ? archiveName : archiveName.substr(slash + 1);
}

// The packages (names in the archive) among the files: "*.ini" files with a section of
// a package, at any depth, in archive order.
std::vector<std::string> PackagesAmong(const Path& archive, const std::vector<ArchiveFile>& files) {
  std::vector<std::string> packages;
  for (const ArchiveFile& file : files) {
    if (!IsPackageFileName(LastComponent(file.name))) continue;
    if (ParsePackage(archive / PathFromBytes(file.name), file.bytes).hasPackageSection) {
      packages.push_back(file.name);
    }
  }
  return packages;
}

PackageSource SourceInArchive(const Path& archive, const ArchiveIndex& index,
                              const ArchiveFile& packageFile) {
  const std::string folder = FolderOf(packageFile.name);
  PackageSource from;
  from.packagePath = archive / PathFromBytes(packageFile.name);
  from.where = PathToBytes(archive) + (folder.empty() ? "" : " (in its folder " + folder + ")");
  from.packageText = packageFile.bytes;
  from.packageInArchive = &packageFile.bytes;
  from.inArchive = [&index, folder](const std::string& name) -> const std::string* {
    const std::string key = ArchiveKey(folder, name);
    const auto found = key.empty() ? index.end() : index.find(key);
    return found == index.end() ? nullptr : &found->second->bytes;
  };
  return from;
}

std::vector<AddedPackage> AddFromArchive(const GameFolder& game, Host& host, const Path& archive,
                                         const std::vector<std::string>& chosen,
                                         std::vector<MadeChanges>& logged) {
  const std::vector<ArchiveFile> files = ReadDownloadArchive(archive);
  const std::vector<std::string> packages = PackagesAmong(archive, files);
  if (packages.empty()) {
    throw Error("The archive \"" + PathToBytes(archive) + "\" holds no package file (*.ini).");
  }
  std::vector<std::string> names = chosen;
  if (names.empty()) {
    if (packages.size() > 1) {
      throw Error("The archive \"" + PathToBytes(archive) +
                  "\" holds several packages; choose the ones to add:" + Names(packages));
    }
    names = packages;
  }
  const ArchiveIndex index = IndexOf(files);
  std::vector<AddPlan> plans;
  std::vector<Copy> copies;
  std::vector<Copy> packageCopies;  // last of all, so the lists offer none early
  for (const std::string& name : names) {
    const auto found = std::find_if(packages.begin(), packages.end(), [&](const std::string& p) {
      return EqualsIgnoringCase(p, name);
    });
    if (found == packages.end()) {
      throw Error("The archive \"" + PathToBytes(archive) + "\" holds no package \"" + name +
                  "\"; it holds:" + Names(packages));
    }
    const ArchiveFile& packageFile = *index.at(LowerAscii(*found));
    const PackageSource from = SourceInArchive(archive, index, packageFile);
    AddPlan plan = PlanAdd(game, from);
    // Two packages of the archive may share a file, not a name for other bytes.
    for (std::size_t i = 0; i < plan.copies.size(); ++i) {
      Copy& copy = plan.copies[i];
      const bool last = i + 1 == plan.copies.size();
      std::vector<Copy>& into = last ? packageCopies : copies;
      const auto earlier = std::find_if(copies.begin(), copies.end(), [&](const Copy& c) {
        return EqualsIgnoringCase(PathToBytes(c.target), PathToBytes(copy.target));
      });
      const auto earlierPackage =
          std::find_if(packageCopies.begin(), packageCopies.end(), [&](const Copy& c) {
            return EqualsIgnoringCase(PathToBytes(c.target), PathToBytes(copy.target));
          });
      if (earlierPackage != packageCopies.end() ||
          (earlier != copies.end() && *earlier->bytes != *copy.bytes)) {
        throw Refusal(plan.added.packageName,
                      "another package of the archive brings other bytes under the name \"" +
                          plan.added.copied[i] + "\".");
      }
      if (earlier == copies.end()) into.push_back(copy);
    }
    plans.push_back(std::move(plan));
  }
  copies.insert(copies.end(), packageCopies.begin(), packageCopies.end());
  if (!host.CommitBegins()) throw Cancelled();
  CopyInto(game.PendingFolder(), copies);
  std::vector<AddedPackage> added;
  for (AddPlan& plan : plans) {
    logged.push_back(Logged(game, plan));
    added.push_back(std::move(plan.added));
  }
  return added;
}

std::vector<AddedPackage> AddFromArchiveLogged(const GameFolder& game, Host& host,
                                               const Path& archive,
                                               const std::vector<std::string>& chosen) {
  FolderLock lock(game);
  std::vector<AddedPackage> added;
  RunLoggedChanges(game, host, Adding(archive), [&] {
    std::vector<MadeChanges> logged;
    added = AddFromArchive(game, host, archive, chosen, logged);
    return logged;
  });
  return added;
}

}  // namespace

bool IsArchiveToAdd(const Path& source) {
  return IsDownloadArchiveName(PathToBytes(source.filename())) && !FolderExists(source);
}

std::vector<std::string> PackagesInArchive(const Path& archive) {
  return PackagesAmong(archive, ReadDownloadArchive(archive));
}

std::vector<AddedPackage> AddPackagesFromArchive(const GameFolder& game, Host& host,
                                                 const Path& archive,
                                                 const std::vector<std::string>& packages) {
  return AddFromArchiveLogged(game, host, archive, packages);
}

AddedPackage AddPackage(const GameFolder& game, Host& host, const Path& source) {
  if (IsArchiveToAdd(source)) return AddFromArchiveLogged(game, host, source, {}).front();
  // No install or removal may move files of the pending folder meanwhile.
  FolderLock lock(game);
  AddedPackage added;
  RunLoggedChanges(game, host, Adding(source), [&] {
    PackageSource from;
    from.packagePath = PackageToAdd(source);
    from.where = PathToBytes(from.packagePath.parent_path());
    from.packageText = ReadFile(from.packagePath);
    const AddPlan plan = PlanAdd(game, from);
    if (!host.CommitBegins()) throw Cancelled();
    CopyInto(game.PendingFolder(), plan.copies);
    added = plan.added;
    return std::vector<MadeChanges>{Logged(game, plan)};
  });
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
