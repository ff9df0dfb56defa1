#include "archive/archive_cycle.h"

#include <utility>

#include "base/text.h"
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
    if (EqualsIgnoringCase(name, "header")) continue;
    members.push_back({name, ReadFile(folder / PathFromBytes(name))});
  }
  return JoinPlainArchive(header, std::move(members), entryPathPrefix, createdSections);
}

// The packed bytes must split back into the members that were packed: data that
// begins with ".." (after a length field whose last byte is 0) or that holds the
// separator would read back as another archive, and the game would get it.
void CheckReadsBack(std::string_view plain, const Path& folder, std::string_view prefix,
                    const Path& tempDec) {
  std::vector<std::string> expected;
  for (const auto& name : ListFiles(folder)) {
    if (!EqualsIgnoringCase(name, "header")) expected.push_back(std::string(prefix) + name);
  }
  bool same = false;
  try {
    const detail::PlainViews views = detail::SplitViews(plain, tempDec);
    same = views.entries.size() == expected.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
      same = views.entries[i].name == expected[i];
    }
  } catch (const Error&) {
    same = false;
  }
  if (!same) {
    throw Error::OnPath("Cannot rebuild the archive from", folder,
                        "a member's bytes would read back as a different archive (data "
                        "beginning with \"..\" or holding the bytes 00 2E 2E); the game's "
                        "archive was not changed");
  }
}

}  // namespace

ArchiveCycle::ArchiveCycle(GameFolder game) : game_(std::move(game)) {}

void ArchiveCycle::ClearWorkArea() {
  for (const Path& file : {game_.TempDec(), game_.TempArc()}) {
    RemoveFileIfPresent(file);
  }
  const Path work = game_.WorkFolder();
  if (!FolderExists(work)) return;
  for (const auto& name : ListFiles(work)) RemoveFile(work / PathFromBytes(name));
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
  RemoveFileIfPresent(tempDec);
  const std::string plain = PackFolder(game_.WorkFolder(), entryPathPrefix_, createdSections);
  WriteFile(tempDec, plain);
  if (plain.empty()) throw Error::OnPath("Cannot compress", tempDec, "the file is empty");
  CheckReadsBack(plain, game_.WorkFolder(), entryPathPrefix_, tempDec);
  const std::string container = CompressBytes(plain, 9, true, true, tempDec);
  WriteFile(game_.TempArc(), container);
  WriteFileAtomically(archivePath, container);
}

}  // namespace orvane
