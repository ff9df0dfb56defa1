/*
 * Keeps copies of game files from before an install changes them, with an index of the size and
 * checksum a copy must match before its bytes are used. KeepOriginals turns the steps of a
 * transaction into file names for KeepOriginalFiles, which copies the files as they stand and so
 * has to run before those steps do. OriginalIfSame later returns the kept bytes once an archive's
 * members equal the original's again. Kept packages and the list of members the tool wrote are
 * handled differently: their changes are added as steps to a transaction.
 */
#include "originals/originals.h"

#include <algorithm>

#include "archive/archive.h"
#include "archive/codec.h"
#include "base/text.h"
#include "package/package.h"
#include "platform/clone.h"
#include "platform/error.h"

namespace orvane {
namespace {

constexpr std::string_view kIndexName = "index";
// An index file that does not begin with exactly this text is read as empty.
constexpr std::string_view kIndexHeading = "orvane originals 1\n";

std::optional<std::uint64_t> Decimal(std::string_view text) {
  // Nineteen digits are the most that fit without a check for overflow: nineteen nines are still
  // below the 64-bit limit, while twenty digits could pass it.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Takes exactly eight digits, with letters in lower case: 0000001f gives 31, while 1f and 0000001F
// give nothing.
std::optional<std::uint32_t> Hex(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

Path IndexPath(const GameFolder& game) { return JoinFixed(OriginalsFolder(game), kIndexName); }

bool NamedBy(const std::vector<std::string>& names, std::string_view path) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return EqualsIgnoringCase(n, path); });
}

}  // namespace

Path OriginalsFolder(const GameFolder& game) { return JoinFixed(game.StateFolder(), "originals"); }

// A line holds size, checksum and name, parted at the first two blanks, so the name may contain
// blanks itself. A missing file or a different heading gives an empty index. A line that fails a
// check is passed over without ending the read, and of two lines for one name the first counts.
std::vector<KeptOriginal> ReadOriginalsIndex(const GameFolder& game) {
  std::vector<KeptOriginal> index;
  const Path path = IndexPath(game);
  if (!FileExists(path)) return index;
  const std::string text = ReadFile(path);
  if (!text.starts_with(kIndexHeading)) return index;
  std::size_t at = kIndexHeading.size();
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short is none
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    const std::size_t a = line.find(' ');
    // b becomes npos when a is, so the single test below covers a line with no blank and a line
    // with just one.
    const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos) continue;
    const auto size = Decimal(line.substr(0, a));
    const auto crc = Hex(line.substr(a + 1, b - a - 1));
    const std::string_view name = line.substr(b + 1);
    if (!size || !crc || !IsSafeName(name) || FindOriginal(index, name)) continue;
    index.push_back({std::string(name), *size, *crc});
  }
  return index;
}

std::string OriginalsIndexText(const std::vector<KeptOriginal>& index) {
  std::string text(kIndexHeading);
  for (const auto& e : index) {
    // The order and the single blanks have to match what ReadOriginalsIndex splits on, and the
    // closing line break is needed too, as a last line without it is dropped there.
    text += std::to_string(e.size) + " " + Hex32(e.crc) + " " + e.path + "\n";
  }
  return text;
}

Path OriginalsIndexPath(const GameFolder& game) { return IndexPath(game); }

void WriteOriginalsIndex(const GameFolder& game, const std::vector<KeptOriginal>& index) {
  WriteFileAtomically(IndexPath(game), OriginalsIndexText(index));
}

// The result points into index, so it holds only until that vector is changed or destroyed.
const KeptOriginal* FindOriginal(const std::vector<KeptOriginal>& index, std::string_view path) {
  for (const auto& e : index) {
    if (EqualsIgnoringCase(e.path, path)) return &e;
  }
  return nullptr;
}

std::optional<Path> OriginalCopy(const GameFolder& game, std::string_view path) {
  return SafeJoin(OriginalsFolder(game), path);
}

// The length is compared first, so a copy of the wrong size is not even read; the checksum then
// catches changed bytes of the same length. An empty result means there is no usable copy.
std::optional<std::string> ReadOriginal(const GameFolder& game, const KeptOriginal& entry) {
  const auto copy = OriginalCopy(game, entry.path);
  if (!copy || !FileExists(*copy) || FileLength(*copy) != entry.size) return std::nullopt;
  std::string bytes = ReadFile(*copy);
  if (bytes.size() != entry.size || Crc32(bytes) != entry.crc) return std::nullopt;
  return bytes;
}

// Turns a path into the spelling that records and the index use, relative to the game folder and
// with backslashes: config/coalesced.ini under the root gives config\coalesced.ini. A file outside
// the root has a ".." part and gives nothing, and neither does the root itself or what lies under
// dlc.
std::optional<std::string> GameFileName(const GameFolder& game, const Path& file) {
  const Path relative = file.lexically_normal().lexically_relative(game.Root().lexically_normal());
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  std::string name;
  for (const auto& part : relative) {
    const std::string piece = PathToBytes(part);
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    name += (name.empty() ? "" : "\\") + piece;
  }
  if (name.empty() || !IsSafeName(name)) return std::nullopt;
  const std::string first = name.substr(0, name.find('\\'));
  if (EqualsIgnoringCase(first, "dlc")) return std::nullopt;
  return name;
}

std::vector<std::string> FilesNamedBy(const std::vector<InstallRecord>& records) {
  std::vector<std::string> names;
  auto add = [&](std::string name) {
    if (!NamedBy(names, name)) names.push_back(std::move(name));
  };
  for (const auto& r : records) {
    for (const auto& m : r.members) add(m.archive);
    // Asset names in records lack the folder, so a/b.pkg becomes asset\a\b.pkg, the form
    // GameFileName gives for the same file.
    for (const auto& a : r.assets) add("asset\\" + ReplaceAll(a.name, "/", "\\"));
  }
  return names;
}

void KeepOriginalFiles(const GameFolder& game, const std::vector<std::string>& paths,
                       const std::vector<InstallRecord>& records) {
  std::vector<KeptOriginal> index = ReadOriginalsIndex(game);
  const std::vector<std::string> named = FilesNamedBy(records);
  bool added = false;
  for (const auto& name : paths) {
    // A name in the index is not copied again, because the file may have changed since its copy
    // was made. A file that a record names already carries an installed package's change, so its
    // present bytes are not the original ones.
    if (FindOriginal(index, name) || NamedBy(named, name)) continue;
    const auto file = SafeJoin(game.Root(), name);
    const auto copy = OriginalCopy(game, name);
    if (!file || !copy || !FileExists(*file)) continue;
    // Folders are made only when a file is about to be copied, so a call with nothing to keep
    // creates none.
    if (!FolderExists(game.StateFolder())) MakeHiddenFolder(game.StateFolder());
    MakeParentFolders(game.StateFolder(), *copy);
    CloneFileTo(*file, *copy);
    // The index says what the copy must be: a copy of a file that changed meanwhile
    // fails the check and is never used.
    const std::string bytes = ReadFile(*copy);
    index.push_back({name, bytes.size(), Crc32(bytes)});
    added = true;
  }
  // The index is written after the copies, so it does not name a copy that has yet to be made.
  if (added) WriteOriginalsIndex(game, index);
}

void KeepOriginals(const Transaction& tx, const std::vector<InstallRecord>& records) {
  const GameFolder& game = tx.Game();
  std::vector<std::string> paths;
  for (const auto& step : tx.Steps()) {
    const Path* changed = nullptr;
    // Replace and Move change the file at their target, the second path, while Delete changes its
    // first. Other kinds of step leave changed null and are skipped.
    switch (step.kind) {
      case Transaction::StepKind::Replace:
        changed = &step.second;
        break;
      case Transaction::StepKind::Move:
        changed = &step.second;
        break;
      case Transaction::StepKind::Delete:
        changed = &step.first;
        break;
      default:
        break;
    }
    if (!changed) continue;
    // A path outside the game folder or under dlc has no name here and is left out, and a file
    // touched by several steps is listed once.
    if (auto name = GameFileName(game, *changed); name && !NamedBy(paths, *name)) {
      paths.push_back(std::move(*name));
    }
    // An asset moved away (a shipped file taken back) changes the game too.
    if (step.kind == Transaction::StepKind::Move) {
      if (auto name = GameFileName(game, step.first); name && !NamedBy(paths, *name)) {
        paths.push_back(std::move(*name));
      }
    }
  }
  KeepOriginalFiles(game, paths, records);
}

bool IsGameArchiveName(std::string_view path) {
  if (EqualsIgnoringCase(path, "config\\coalesced.ini")) return true;
  for (const auto code : LanguageCodes) {
    if (EqualsIgnoringCase(path, "localization\\coalesced." + std::string(code))) return true;
  }
  return false;
}

bool SameArchiveMembers(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Different bytes can still hold the same members, so both sides are decoded and compared. If
  // decoding throws an Error, the two count as different and the caller carries on.
  try {
    return SamePlainMembers(DecodeContainer(a, "original"), DecodeContainer(b, "archive"),
                            "original", "archive");
  } catch (const Error&) {
    return false;
  }
}

// Returns encoded as given unless all of this holds: the target has a name in the game folder, no
// remaining record names it, its kept copy passes the check, and both hold the same members. Then
// the original bytes are returned, so the archive can be put back byte for byte and not merely
// with equal content.
std::string OriginalIfSame(const GameFolder& game, const Path& target, std::string encoded,
                           const std::vector<InstallRecord>& remaining) {
  const auto name = GameFileName(game, target);
  if (!name || NamedBy(FilesNamedBy(remaining), *name)) return encoded;
  const std::vector<KeptOriginal> index = ReadOriginalsIndex(game);
  const KeptOriginal* entry = FindOriginal(index, *name);
  if (!entry) return encoded;
  auto original = ReadOriginal(game, *entry);
  if (!original || !SameArchiveMembers(*original, encoded)) return encoded;
  return std::move(*original);
}

OriginalsSpace SpaceOfOriginals(const GameFolder& game) {
  OriginalsSpace space;
  for (const auto& e : ReadOriginalsIndex(game)) {
    const auto copy = OriginalCopy(game, e.path);
    // An entry whose copy is gone adds nothing, and the bytes counted are those on disk, not the
    // size in the index.
    if (!copy || !FileExists(*copy)) continue;
    ++space.files;
    space.bytes += FileLength(*copy);
  }
  return space;
}

}  // namespace orvane

namespace orvane {
namespace {

// Every file under folder, deepest folders' files too; folders after their files.
void CollectKept(const Path& folder, std::vector<Path>& files, std::vector<Path>& folders) {
  for (const auto& entry : ListEntries(folder)) {
    const Path path = JoinFixed(folder, entry.name);
    if (entry.kind == EntryKind::File) files.push_back(path);
    if (entry.kind == EntryKind::Folder) CollectKept(path, files, folders);
  }
  // Added after the recursion, so inner folders come before the one that holds them. ForgetPackage
  // relies on this, as a folder is not empty while another is still in it.
  folders.push_back(folder);
}

}  // namespace

std::optional<Path> KeptPackageFolder(const GameFolder& game, std::string_view packageName) {
  return SafeJoin(JoinFixed(game.StateFolder(), "packages"), packageName);
}

void KeepPackage(Transaction& tx, const Path& packagePath, std::string_view text,
                 const std::vector<std::string>& files) {
  const GameFolder& game = tx.Game();
  const std::string name = PathToBytes(packagePath.filename());
  const auto folder = KeptPackageFolder(game, name);
  if (!folder) return;
  // An earlier copy is cleared first, so files the package no longer has do not linger. These
  // deletes must stand ahead of the steps below, or they would remove the new copies.
  if (FolderExists(*folder)) ForgetPackage(tx, name);
  // A plan stages nothing: its steps only name the copies.
  auto staged = [&](std::string_view bytes) {
    return tx.PlanOnly() ? tx.StagingPath("kept") : tx.Stage(bytes);
  };
  tx.Replace(staged(text), JoinFixed(*folder, name), "the package, kept");
  const Path preview = JoinFixed(packagePath.parent_path(), name + ".jpg");
  if (FileExists(preview)) {
    // In a plan staged ignores its argument, so an empty text is passed and the file is not read.
    tx.Replace(staged(tx.PlanOnly() ? "" : ReadFile(preview)), JoinFixed(*folder, name + ".jpg"),
               "its preview, kept");
  }
  for (const auto& file : files) {
    const auto source = SafeJoin(game.PendingFolder(), file);
    const auto copy = SafeJoin(*folder, file);
    // A file that is not in the pending folder, or whose name SafeJoin refuses, is left out
    // without stopping the rest.
    if (!source || !copy || !FileExists(*source)) continue;
    tx.Replace(staged(tx.PlanOnly() ? "" : ReadFile(*source)), *copy, "kept with the package");
  }
}

void ForgetPackage(Transaction& tx, std::string_view packageName) {
  const auto folder = KeptPackageFolder(tx.Game(), packageName);
  if (!folder || !FolderExists(*folder)) return;
  std::vector<Path> files, folders;
  CollectKept(*folder, files, folders);
  // Files go before folders, since a folder is removed only if it is empty by then.
  for (const auto& file : files) tx.Delete(file, "kept with the package");
  for (const auto& f : folders) tx.RemoveFolderIfEmpty(f);
}

}  // namespace orvane

namespace orvane {
namespace {

Path WrittenPath(const GameFolder& game) { return JoinFixed(OriginalsFolder(game), "written"); }

}  // namespace

std::vector<WrittenMember> ReadWrittenMembers(const GameFolder& game) {
  std::vector<WrittenMember> written;
  const Path path = WrittenPath(game);
  if (!FileExists(path)) return written;
  for (const auto& line : SplitKeepingEmpty(ReadFile(path), '\n')) {
    const auto fields = SplitKeepingEmpty(line, '\t');
    // A damaged line is passed over, and so is the empty piece after the last line break, which
    // does not have four fields.
    if (fields.size() != 4) continue;
    const auto size = Decimal(fields[0]);
    const auto crc = Hex(fields[1]);
    if (!size || !crc) continue;
    written.push_back({fields[2], fields[3], *size, *crc});
  }
  return written;
}

// Says whether the stored bytes are the ones noted for this member. Names are compared ignoring
// case, and the checksum is worked out only when names and size agree.
bool IsWrittenMember(const std::vector<WrittenMember>& written, std::string_view archive,
                     std::string_view member, std::string_view stored) {
  for (const auto& w : written) {
    if (EqualsIgnoringCase(w.archive, archive) && EqualsIgnoringCase(w.member, member) &&
        w.size == stored.size() && w.crc == Crc32(stored)) {
      return true;
    }
  }
  return false;
}

void NoteWrittenMember(Transaction& tx, std::string_view archive, std::string_view member,
                       std::string_view stored) {
  std::string text;
  for (const auto& w : ReadWrittenMembers(tx.Game())) {
    // The member's older line is dropped, so only its latest noted state counts as written by the
    // tool.
    if (EqualsIgnoringCase(w.archive, archive) && EqualsIgnoringCase(w.member, member)) continue;
    text += std::to_string(w.size) + "\t" + Hex32(w.crc) + "\t" + w.archive + "\t" + w.member + "\n";
  }
  // Size, checksum, archive and member are parted by tabs, in the order ReadWrittenMembers
  // expects.
  text += std::to_string(stored.size()) + "\t" + Hex32(Crc32(stored)) + "\t" + std::string(archive) +
          "\t" + std::string(member) + "\n";
  // The list changes as a step of tx, not at once, so until that step is carried out
  // ReadWrittenMembers still gives the old list.
  tx.Replace(tx.Stage(text), WrittenPath(tx.Game()), "the tool's own change of " +
                                                         std::string(member) + ", noted");
}

}  // namespace orvane
