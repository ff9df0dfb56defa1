#include "archive/archive_cycle.h"

#include <map>
#include <utility>

#include "archive/plain_views.h"
#include "base/text.h"
#include "platform/error.h"
#include "platform/portable_name.h"

namespace orvane {
namespace {

constexpr std::string_view kHeaderFile = "header";

bool IsHeaderName(std::string_view name) { return EqualsIgnoringCase(name, kHeaderFile); }

// Where each entry of a checked split goes in folder. Names equal but for letter case
// go to one file, as on Windows: the name first seen, the data written last. Refuses,
// before anything is written, what the folder could not give back as it was: a member
// named "header" (the leading block's file) and a name SafeJoin refuses.
std::vector<Path> MemberTargets(const detail::PlainViews& views, const Path& source,
                                const Path& folder) {
  auto refuse = [&](const std::string& why) {
    return Error::OnPath("Cannot unpack", source, why + "; nothing was written");
  };
  std::map<std::string, Path> seen;  // by the lower-case name
  std::vector<Path> targets;
  for (const auto& entry : views.entries) {
    const std::string_view base = detail::BaseNameOf(entry.name);
    if (const auto earlier = seen.find(LowerAscii(base)); earlier != seen.end()) {
      targets.push_back(earlier->second);
      continue;
    }
    if (IsHeaderName(base)) {
      throw refuse("the archive holds a member named \"" + std::string(base) +
                   "\", which the work folder cannot keep apart from the archive's leading "
                   "block (the file \"header\")");
    }
    const auto target = SafeJoin(folder, base);
    if (!target) {
      const auto why = NonPortableReason(base);
      throw refuse("the member name \"" + std::string(entry.name) + "\" is refused" +
                   (why ? " (" + *why + ")" : std::string()));
    }
    seen.emplace(LowerAscii(base), *target);
    targets.push_back(*target);
  }
  return targets;
}

// Writes a checked split into folder. A link found where a member goes is replaced,
// never written through.
void WriteMembers(const detail::PlainViews& views, const std::vector<Path>& targets,
                  const Path& folder, std::string& entryPathPrefix) {
  if (!FolderExists(folder)) MakeFolder(folder);
  const Path headerPath = JoinFixed(folder, kHeaderFile);
  if (IsLink(headerPath)) RemoveLink(headerPath);
  WriteFile(headerPath, views.header);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (IsLink(targets[i])) RemoveLink(targets[i]);
    entryPathPrefix.assign(detail::DirectoryPartOf(views.entries[i].name));
    WriteFile(targets[i], views.entries[i].data);
  }
}

// The member files of folder in listing order: every plain file but "header",
// hidden ones too, so that no member is left out. A link or another entry that is
// neither file nor folder is refused: packing would follow it or leave it out.
std::vector<std::string> MemberNames(const Path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : ListEntries(folder)) {
    if (entry.kind == EntryKind::Folder) continue;
    if (entry.kind != EntryKind::File) {
      throw Error::OnPath("Cannot pack", folder / PathFromBytes(entry.name),
                          "it is a link or a special file, not a member file");
    }
    if (!IsHeaderName(entry.name)) names.push_back(entry.name);
  }
  return names;
}

std::string PackFolder(const Path& folder, const std::vector<std::string>& names,
                       std::string& entryPathPrefix, std::string_view createdSections) {
  const Path headerPath = JoinFixed(folder, kHeaderFile);
  std::uint64_t total = FileExists(headerPath) ? FileLength(headerPath) : 0;
  for (const auto& name : names) total += FileLength(folder / PathFromBytes(name));
  if (total > kMaxPlainSize) {
    throw Error::OnPath("Cannot pack", folder,
                        "the members are larger than " + std::to_string(kMaxPlainSize >> 20) +
                            " MiB, the most an archive may hold");
  }
  const std::string header = FileExists(headerPath) ? ReadFile(headerPath) : std::string();
  if (entryPathPrefix.empty()) entryPathPrefix = kDefaultEntryPathPrefix;
  std::vector<PackMember> members;
  members.reserve(names.size());
  for (const auto& name : names) {
    members.push_back({name, ReadFile(folder / PathFromBytes(name))});
  }
  return JoinPlainArchive(header, std::move(members), entryPathPrefix, createdSections);
}

// The packed bytes must split back into the members that were packed: data that
// begins with ".." (after a length field whose last byte is 0) or that holds the
// separator would read back as another archive, and the game would get it.
void CheckReadsBack(std::string_view plain, const std::vector<std::string>& names,
                    const Path& folder, std::string_view prefix, const Path& tempDec) {
  bool same = false;
  try {
    const detail::PlainViews views = detail::SplitViews(plain, tempDec);
    same = views.entries.size() == names.size();
    for (std::size_t i = 0; same && i < names.size(); ++i) {
      same = views.entries[i].name == std::string(prefix) + names[i];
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

// Deletes a work file, or a link in its place (never what the link names).
void RemoveWorkEntry(const Path& path) {
  if (IsLink(path)) {
    RemoveLink(path);
  } else {
    RemoveFileIfPresent(path);
  }
}

}  // namespace

ArchiveCycle::ArchiveCycle(GameFolder game) : game_(std::move(game)) {}

void ArchiveCycle::ClearWorkArea() {
  game_.CheckOwnFolders();
  for (const Path& file : {game_.TempDec(), game_.TempArc()}) RemoveWorkEntry(file);
  const Path work = game_.WorkFolder();
  if (!FolderExists(work)) return;
  for (const auto& entry : ListEntries(work)) {
    if (entry.kind == EntryKind::Folder) continue;
    const Path path = work / PathFromBytes(entry.name);
    if (entry.kind == EntryKind::Link) {
      RemoveLink(path);
    } else {
      RemoveFile(path);
    }
  }
}

std::string ArchiveCycle::Encode(const ArchiveImage& image, std::string_view createdSections) {
  std::string bytes = image.Encode(createdSections);
  entryPathPrefix_ = image.EntryPathPrefix();
  return bytes;
}

std::vector<std::string> ArchiveCycle::EncodeAll(
    const std::vector<const ArchiveImage*>& images,
    const std::vector<std::string_view>& createdSections) {
  std::vector<std::string> encoded = EncodeImages(images, createdSections);
  if (!images.empty()) entryPathPrefix_ = images.back()->EntryPathPrefix();
  return encoded;
}

Path ArchiveCycle::UnpackArchive(const Path& archivePath, const Path& folder) {
  game_.CheckOwnFolders();
  const Path target = folder.empty() ? game_.WorkFolder() : folder;
  if (!FileExists(archivePath)) {
    throw Error::OnPath("Cannot unpack", archivePath, "the archive is missing");
  }
  const std::string plain = ReadFile(archivePath);
  const detail::PlainViews views = detail::SplitViews(plain, archivePath);
  WriteMembers(views, MemberTargets(views, archivePath, target), target, entryPathPrefix_);
  return target;
}

Path ArchiveCycle::PackArchive(const Path& folder, const Path& archivePath,
                               std::string_view createdSections) {
  const Path target = archivePath.empty() ? game_.Fixed("\\newarc.arc") : archivePath;
  WriteFile(target, PackFolder(folder, MemberNames(folder), entryPathPrefix_, createdSections));
  return target;
}

void ArchiveCycle::PrepareArchive(const Path& archivePath) {
  ClearWorkArea();
  // Unpacks from the decoded bytes rather than reading "temp.dec" back; a damaged
  // archive is refused before anything is written.
  const Path tempDec = game_.TempDec();
  const std::string plain = DecodeContainer(ReadCompressedFile(archivePath), archivePath);
  const detail::PlainViews views = detail::SplitViews(plain, archivePath);
  const std::vector<Path> targets = MemberTargets(views, archivePath, game_.WorkFolder());
  WriteFile(tempDec, plain);
  WriteMembers(views, targets, game_.WorkFolder(), entryPathPrefix_);
  prepared_ = Prepared{archivePath, std::string(views.header)};
}

void ArchiveCycle::RebuildArchive(const Path& archivePath, std::string_view createdSections) {
  game_.CheckOwnFolders();
  const Path tempDec = game_.TempDec();
  const Path work = game_.WorkFolder();
  RemoveWorkEntry(tempDec);
  const std::vector<std::string> names = MemberNames(work);
  const std::string plain = PackFolder(work, names, entryPathPrefix_, createdSections);
  WriteFile(tempDec, plain);
  if (plain.empty()) throw Error::OnPath("Cannot compress", tempDec, "the file is empty");
  CheckReadsBack(plain, names, work, entryPathPrefix_, tempDec);
  const std::string_view leadingBlock =
      std::string_view(plain).substr(0, plain.find(kArchiveSeparator));
  if (prepared_ && prepared_->archive == archivePath && leadingBlock != prepared_->header) {
    throw Error::OnPath("Cannot rebuild the archive from", work,
                        "its leading block (the file \"header\") is not the one the archive "
                        "had; the game's archive was not changed");
  }
  const std::string container = CompressBytes(plain, 9, true, true, tempDec);
  RemoveWorkEntry(game_.TempArc());
  WriteFile(game_.TempArc(), container);
  WriteFileAtomically(archivePath, container);
}

}  // namespace orvane
