#include "archive/archive_cycle.h"

#include <utility>

#include "archive/plain_views.h"
#include "platform/error.h"

namespace orvane {
namespace {

// Writes a checked split into folder.
void WriteMembers(const detail::PlainViews& views, const Path& source, const Path& folder,
                  std::string& entryPathPrefix) {
  if (!FolderExists(folder)) MakeFolder(folder);
  WriteFile(JoinFixed(folder, "header"), views.header);
  for (const auto& entry : views.entries) {
    const auto target = SafeJoin(folder, detail::BaseNameOf(entry.name));
    if (!target) {
      throw Error::OnPath("Cannot unpack", source,
                          "the member name \"" + std::string(entry.name) + "\" is refused");
    }
    entryPathPrefix.assign(detail::DirectoryPartOf(entry.name));
    WriteFile(*target, entry.data);
  }
}

std::string PackFolder(const Path& folder, std::string& entryPathPrefix,
                       std::string_view createdSections) {
  const std::vector<std::string> names = ListFiles(folder);
  const Path headerPath = JoinFixed(folder, "header");
  const std::string header = FileExists(headerPath) ? ReadFile(headerPath) : std::string();
  if (entryPathPrefix.empty()) entryPathPrefix = kDefaultEntryPathPrefix;
  std::vector<PackMember> members;
  members.reserve(names.size());
  for (const auto& name : names) {
    if (SameName(name, "header")) continue;
    members.push_back({name, ReadFile(folder / PathFromBytes(name))});
  }
  return JoinPlainArchive(header, std::move(members), entryPathPrefix, createdSections);
}

}  // namespace

ArchiveCycle::ArchiveCycle(GameFolder game) : game_(std::move(game)) {}

void ArchiveCycle::ClearWorkArea() {
  for (const Path& file : {game_.TempDec(), game_.TempArc()}) {
    if (FileExists(file)) DeleteFile(file);
  }
  const Path work = game_.WorkFolder();
  if (!FolderExists(work)) return;
  for (const auto& name : ListFiles(work)) DeleteFile(work / PathFromBytes(name));
}

Path ArchiveCycle::UnpackArchive(const Path& archivePath, const Path& folder) {
  const Path target = folder.empty() ? game_.WorkFolder() : folder;
  if (!FileExists(archivePath)) {
    throw Error::OnPath("Cannot unpack", archivePath, "the archive is missing");
  }
  const std::string plain = ReadFile(archivePath);
  WriteMembers(detail::SplitViews(plain, archivePath), archivePath, target, entryPathPrefix_);
  return target;
}

Path ArchiveCycle::PackArchive(const Path& folder, const Path& archivePath,
                               std::string_view createdSections) {
  const Path target = archivePath.empty() ? game_.Fixed("\\newarc.arc") : archivePath;
  WriteFile(target, PackFolder(folder, entryPathPrefix_, createdSections));
  return target;
}

void ArchiveCycle::PrepareArchive(const Path& archivePath) {
  ClearWorkArea();
  // Unpacks from the decoded bytes rather than reading "temp.dec" back; a damaged
  // archive is refused before anything is written.
  const Path tempDec = game_.TempDec();
  const std::string plain = DecodeContainer(ReadFile(archivePath), archivePath);
  const detail::PlainViews views = detail::SplitViews(plain, archivePath);
  WriteFile(tempDec, plain);
  WriteMembers(views, tempDec, game_.WorkFolder(), entryPathPrefix_);
}

void ArchiveCycle::RebuildArchive(const Path& archivePath, std::string_view createdSections) {
  const Path tempDec = game_.TempDec();
  if (FileExists(tempDec)) DeleteFile(tempDec);
  const std::string plain = PackFolder(game_.WorkFolder(), entryPathPrefix_, createdSections);
  WriteFile(tempDec, plain);
  if (plain.empty()) throw Error::OnPath("Cannot compress", tempDec, "the file is empty");
  const std::string container = CompressBytes(plain, 9, true, true, tempDec);
  WriteFile(game_.TempArc(), container);
  ReplaceFile(archivePath, container);
}

}  // namespace orvane
