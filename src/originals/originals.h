#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game_folder.h"
#include "record/install_record.h"
#include "transaction/transaction.h"

// The game's own files as the game shipped them, kept once in "\dlc\.orvane\originals\"
// before the first action changes them: each under its path in the game folder, named
// with its size and checksum in the folder's index, and checked against them before use.
namespace orvane {

struct KeptOriginal {
  std::string path;  // relative to the game folder, "\" between names: "config\coalesced.ini"
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

Path OriginalsFolder(const GameFolder& game);

// The index, in the order the files were kept. Lines that are not an entry the
// program could have written are passed over.
std::vector<KeptOriginal> ReadOriginalsIndex(const GameFolder& game);
// The index's text, and its file.
std::string OriginalsIndexText(const std::vector<KeptOriginal>& index);
Path OriginalsIndexPath(const GameFolder& game);
// Replaces the index (atomically).
void WriteOriginalsIndex(const GameFolder& game, const std::vector<KeptOriginal>& index);

// The entry of a path (letter case ignored), or nullptr.
const KeptOriginal* FindOriginal(const std::vector<KeptOriginal>& index, std::string_view path);

// Where the copy of an entry lies; nullopt for a path that would leave the folder.
std::optional<Path> OriginalCopy(const GameFolder& game, std::string_view path);

// The kept bytes of path when they are there and still match the index; nullopt
// otherwise.
std::optional<std::string> ReadOriginal(const GameFolder& game, const KeptOriginal& entry);

// A game file's path relative to the game folder as the index spells it; nullopt
// for a file outside the game folder or in "\dlc\".
std::optional<std::string> GameFileName(const GameFolder& game, const Path& file);

// The game files (relative paths) that the records say a package changed.
std::vector<std::string> FilesNamedBy(const std::vector<InstallRecord>& records);

// Before tx commits: keeps a copy of every existing game file that its steps replace,
// move away or delete, that has no entry yet and that no record names (a file a
// package changed before originals were kept is not the game's own). Throws Error
// when a copy cannot be made; nothing of the game has changed then.
void KeepOriginals(const Transaction& tx, const std::vector<InstallRecord>& records);

// The same for files given by path (relative, as GameFileName spells them).
void KeepOriginalFiles(const GameFolder& game, const std::vector<std::string>& paths,
                       const std::vector<InstallRecord>& records);

// What a removal stages for the archive target once its edits are out: the original
// file itself when no remaining record names the archive, its copy checks out and it
// holds the same members with the same bytes as encoded; else encoded.
std::string OriginalIfSame(const GameFolder& game, const Path& target, std::string encoded,
                           const std::vector<InstallRecord>& remaining);

// Whether two game archives hold the same members (names, letter case ignored) with
// the same bytes, in any order. False when either cannot be read.
bool SameArchiveMembers(std::string_view a, std::string_view b);

// The archives as the index names them.
bool IsGameArchiveName(std::string_view path);

// The space the kept originals take, and how many there are.
struct OriginalsSpace {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};
OriginalsSpace SpaceOfOriginals(const GameFolder& game);

}  // namespace orvane

namespace orvane {

// Where an installed package's own files are kept whole (package file, preview,
// shipped files, patches), so that it can be installed again without the person
// finding them: "\dlc\.orvane\packages\<package>\". nullopt for a name that cannot be
// a folder there.
std::optional<Path> KeptPackageFolder(const GameFolder& game, std::string_view packageName);

// As steps of tx: copies of the package file (as installed: text), its preview and
// the files its lines name (relative to the pending folder) into the package's folder.
void KeepPackage(Transaction& tx, const Path& packagePath, std::string_view text,
                 const std::vector<std::string>& files);

// As steps of tx: the package's kept files go.
void ForgetPackage(Transaction& tx, std::string_view packageName);

}  // namespace orvane

namespace orvane {

// A member the tool wrote outside any package (the character sorter's save), as it
// stores it: a check takes these bytes as the tool's own, not a change from outside.
struct WrittenMember {
  std::string archive;  // "config\coalesced.ini"
  std::string member;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};
std::vector<WrittenMember> ReadWrittenMembers(const GameFolder& game);
bool IsWrittenMember(const std::vector<WrittenMember>& written, std::string_view archive,
                     std::string_view member, std::string_view stored);
// As a step of tx: notes the member's stored bytes, in place of an earlier note of it.
void NoteWrittenMember(Transaction& tx, std::string_view archive, std::string_view member,
                       std::string_view stored);

}  // namespace orvane
