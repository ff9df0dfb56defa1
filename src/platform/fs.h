#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// File operations. Contents are bytes in std::string; nothing converts code pages.
// Every failure throws orvane::Error carrying the path and the system's reason.
namespace orvane {

using Path = std::filesystem::path;

// A regular file (not a folder) exists at path.
bool FileExists(const Path& path);
// A folder exists at path.
bool FolderExists(const Path& path);

std::uint64_t FileLength(const Path& path);
std::string ReadFile(const Path& path);

// Creates the file or empties it, then writes exactly the bytes.
void WriteFile(const Path& path, std::string_view bytes);

// Replaces (or creates) the file so that it is always whole, old or new:
// the bytes go to a file beside it, are flushed, and the file is renamed over it.
void WriteFileAtomically(const Path& path, std::string_view bytes);

// Adds the bytes at the end of the file, creating it when missing.
void AppendToFile(const Path& path, std::string_view bytes);

// Copies source over target, overwriting it.
void CopyFileTo(const Path& source, const Path& target);

// Moves (renames) source to target, replacing a file at target.
void MoveFileTo(const Path& source, const Path& target);

// Deletes a file. A missing file is a failure.
void RemoveFile(const Path& path);
// Deletes the file when there is one.
void RemoveFileIfPresent(const Path& path);

// Makes link a second name (a hard link) of the file existing. False, and nothing
// made, when the file system cannot link the two (another volume, no hard links);
// throws Error on any other failure, an existing link among them.
bool LinkFile(const Path& existing, const Path& link);

// Creates the folder; its parent must exist. An existing folder is no failure.
void MakeFolder(const Path& path);

// The same for a folder of the program's own that the player need not see: on Windows
// it gets the hidden attribute (also when it exists already); on POSIX its name
// begins with "." for that.
void MakeHiddenFolder(const Path& path);

// Creates the folders from root (which exists) down to the folder of file that do
// not exist yet; file lies under root.
void MakeParentFolders(const Path& root, const Path& file);

// Removes the folder when it is empty. False, and nothing changed, when it still
// holds anything (hidden entries and subfolders count). A missing folder is a failure.
bool RemoveFolder(const Path& path);

// The plain files directly in folder: no subfolders, no hidden or system files
// (on POSIX a name beginning with "." is hidden), in ascending order of name with
// ASCII letter case ignored. A missing folder is a failure.
std::vector<std::string> ListFiles(const Path& folder);

// What an entry of a folder is, seen without following a link.
enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
  std::string name;
  EntryKind kind;
  std::uint64_t size = 0;  // of a file
  // When the entry was last written or replaced, in nanoseconds from an epoch of the
  // system's: on POSIX its status change time, which no program sets at will; on
  // Windows its last write time. File systems keep it coarsely (up to 2 s).
  std::uint64_t stamp = 0;
};

// Every entry directly in folder, hidden and system ones included, in the order of
// ListFiles. A symbolic link (on Windows also a junction) is a Link, whatever it
// points to, dangling or not. For the tool's own folders, where every file counts.
// A missing folder is a failure.
std::vector<FolderEntry> ListEntries(const Path& folder);

// path with its last component spelled as the folder holds it (on Windows, whose
// file systems find an entry whatever the letter case, the stored case, and the long
// name for a short one); nullopt when there is no entry of that name.
std::optional<Path> StoredName(const Path& path);

// True when path itself is a symbolic link (on Windows also a junction or another
// reparse point that names something else). A missing path is no link.
bool IsLink(const Path& path);

// Deletes the link at path, never what it points to.
void RemoveLink(const Path& path);

// Throws Error naming folder when it is a link; a missing folder passes. For the
// tool's own folders: what it clears or writes there must not land elsewhere.
void RequireRealFolder(const Path& folder);

// Makes base / name (name matched without regard to letter case) one of the program's
// own folders for the rest of the process. Every function of this header then reaches
// it, and any path below it, from base one component at a time without following a
// link, makes its change relative to the folder opened that way, and refuses with an
// Error naming the link one that it meets there (a link as the last name is seen by
// IsLink, removed by RemoveLink and RemoveFile, and reads as no file or folder).
// base, and the way to it, are followed as usual.
void GuardOwnFolder(const Path& base, std::string_view name);

// Where Windows has it, the process follows no junction that a user without
// administrator rights made (the redirection trust mitigation, enforced). True when
// the system took it; false on POSIX and where Windows has no such policy.
bool EnforceRedirectionTrust();

// Whether the two files hold the same bytes, read a slice at a time, never whole.
bool SameFileContents(const Path& a, const Path& b);
// Whether the file holds exactly bytes, read a slice at a time.
bool FileHoldsBytes(const Path& file, std::string_view bytes);

// True when the user may create and delete files in the folder.
bool CanWriteFolder(const Path& folder);

// The folder of the running executable.
Path ExecutableFolder();

// The folder where the user's programs keep their settings: $XDG_CONFIG_HOME (else
// ~/.config) on POSIX, %APPDATA% on Windows. Empty when the environment names none.
Path UserConfigFolder();

// Where a file the user has just downloaded would be: the Downloads folder of their
// home when it exists, else the home folder. Empty when the environment names none.
Path UserDownloadsFolder();

// Ascending order for ListFiles: ASCII letter case ignored, then by bytes.
bool NameLess(std::string_view a, std::string_view b);

// A path from 8-bit text, and back; bytes are kept as they are.
Path PathFromBytes(std::string_view bytes);
std::string PathToBytes(const Path& path);

}  // namespace orvane

// Durability: a flushed file keeps its bytes, and a flushed folder its entries, through
// a power cut. Every call above that changes a folder's entries (write atomically, copy,
// move, delete, link, make or remove a folder) flushes the file it wrote and then the
// folders it changed before it returns: for a move the target's folder first, so the
// file is never in neither. WriteFile and AppendToFile flush nothing (work files, the log).
namespace orvane {

void FlushFile(const Path& path);
void FlushFolder(const Path& folder);

// What tells one file from another (a device and a file number); nullopt when there is
// no file at path.
using FileKey = std::pair<std::uint64_t, std::uint64_t>;
std::optional<FileKey> FileKeyOf(const Path& path);

// Creates or empties the file, writes the bytes and flushes them; the folder's new entry
// is flushed like the other calls' (grouped, when a GroupedFlushes lives).
void WriteFileFlushed(const Path& path, std::string_view bytes);
// The same over bytes that write hands to its sink piece by piece, in order, so that a
// long text need not be held whole; the pieces go to the file in large writes.
using ByteSink = std::function<void(std::string_view)>;
void WriteFileFlushed(const Path& path, const std::function<void(const ByteSink&)>& write);

// While one lives on this thread, the folder flushes that the calls owe are gathered and
// made once each by Flush: first the folders that received a moved entry or a new
// folder (in the order of their last change), then the rest. Whoever holds it must not
// let a folder both receive and give up a moved entry before Flush. Dropped flushes
// (Drop, or the end without Flush) are for changes that need not survive a power cut.
class GroupedFlushes {
 public:
  GroupedFlushes();
  ~GroupedFlushes();
  GroupedFlushes(const GroupedFlushes&) = delete;
  GroupedFlushes& operator=(const GroupedFlushes&) = delete;
  void Flush();
  void Drop();

  enum class Round { First, Late };
  // For the platform's calls: folder's entries changed.
  static void Changed(const Path& folder, Round round);

 private:
  struct Owed {
    Path folder;
    Round round;
  };
  std::vector<Owed> owed_;
  GroupedFlushes* outer_;
};

}  // namespace orvane

namespace orvane {

// Standard output and error carry bytes unchanged (no newline translation).
void UseBinaryStandardStreams();

// Whether standard error goes to a terminal (not a file or a pipe).
bool StandardErrorIsTerminal();

// Whether the stream (1 standard output, 2 standard error) goes to a terminal that
// shows UTF-8 (its locale says so: LC_ALL, else LC_CTYPE, else LANG); never on Windows,
// whose console takes the system's code page.
bool StreamIsUtf8Terminal(int stream);

}  // namespace orvane
