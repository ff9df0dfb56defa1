/*
 * Carries out the program's file operations with POSIX calls: reading, writing, copying, moving,
 * linking, listing and flushing. An operation first turns its path into a Place through Locate,
 * then makes its *at calls with the place's folder and name, so a name in the program's own
 * folders is looked up in a folder already held open. Operations that change files pass through
 * fault points, and those that change a folder's entries hand its flush to GroupedFlushes.
 * Failures are thrown as Error with the system's reason, links in the own folders as LinkRefusal.
 * The last functions answer questions about the user's folders and the terminal.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "base/text.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/own_folders.h"
#include "platform/posix/fd.h"
#include "platform/posix/reached_open.h"

namespace orvane {
namespace {

std::string Reason(int err) { return std::strerror(err); }

using posix::Fail;
using posix::Fd;

// What a file written piece by piece gathers before each write.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 18;

// One write may take fewer bytes than it was given, so the loop moves on by what was taken until
// nothing is left. An interrupted call took nothing and is repeated with the same pointer. Empty
// bytes make no call at all.
void WriteAll(int fd, std::string_view bytes, const Path& path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", path);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Some file systems report a failed write only at close, so the result counts here, unlike in Fd's
// destructor. The descriptor is released first: were it still held, the destructor would close the
// same number again after a failure.
void CloseChecked(Fd& fd, const Path& path) {
  if (::close(fd.release()) != 0) Fail("Cannot write", path);
}

// Where an operation on a path takes place. Outside the program's own folders: the
// whole path, resolved as usual. Inside: the path's folder, opened from the trusted
// base without following any link, and the last name in it, never followed either.
struct Place {
  // Owned by the place, so the number that at() hands out is valid only while the place lives.
  Fd folder;
  std::string name;
  bool own = false;
  // To be checked before at() is used: when it is not 0, folder holds no descriptor.
  int missing = 0;  // errno when a folder on the way cannot be opened

  // With AT_FDCWD the *at calls resolve name as the plain calls would, from the current folder or,
  // for an absolute path, from the root.
  int at() const { return own ? folder.get() : AT_FDCWD; }
  int noFollow() const { return own ? O_NOFOLLOW : 0; }
  // Outside the own folders links are followed, so a status that says S_ISLNK can come only from
  // an own place.
  int statFlags() const { return own ? AT_SYMLINK_NOFOLLOW : 0; }
};

// Shared by all threads and only ever turned from true to false. A thread that still reads the old
// value merely tries the call once more and then walks as well.
std::atomic<bool> kernelHasOpenat2{true};

// Throws the refusal naming the first link among the first count names of own.
[[noreturn]] void RefuseLinkOnTheWay(int base, const OwnPath& own, std::size_t count) {
  // Keeps the folder reached so far open while at holds its bare number. The base belongs to the
  // caller and is not closed here.
  Fd held;
  int at = base;
  for (std::size_t i = 0; i < count; ++i) {
    struct stat st {};
    const std::string name = own.names[i].string();
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      // The count includes the link itself: for names a, b, c with b the link, i is 1 and the
      // refusal names a/b.
      throw LinkRefusal(JoinNames(own, i + 1), true);
    }
    Fd next(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Neither a link nor a folder that opens: the search ends and the refusal below names all
    // count names.
    if (next.get() < 0) break;
    // The assignment closes the previous folder, which is no longer needed once the next one has
    // been opened from it.
    held = std::move(next);
    at = held.get();
  }
  // Swapped back meanwhile: the path is refused all the same.
  throw LinkRefusal(JoinNames(own, count), true);
}

// The folder of the first count names of own below base, no link followed.
Fd OpenBeneath(int base, const OwnPath& own, std::size_t count, int* err) {
  // The quick way hands the whole relative path to the kernel in one call, which checks every step
  // for links itself. The walk further down gives the same answer with one open for each name.
  if (kernelHasOpenat2 && !fault::WalkingWithoutOpenat2()) {
    std::string between;
    // Names a and b become "a/b", with no slash in front, since the path must be relative to base.
    for (std::size_t i = 0; i < count; ++i) between += (i ? "/" : "") + own.names[i].string();
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, base, between.c_str(), &how, sizeof how);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    const int e = errno;
    // ELOOP means a link was met, EXDEV that the path would have left base. The kernel does not
    // say which name it was, so the names are walked again to find it.
    if (e == ELOOP || e == EXDEV) RefuseLinkOnTheWay(base, own, count);
    // Other errors, such as ENOENT, speak about the folder and go back to the caller. These three
    // mean the call itself cannot be used here, and the walk takes over.
    if (e != ENOSYS && e != EPERM && e != E2BIG) {
      *err = e;
      return Fd();
    }
    kernelHasOpenat2 = false;  // an old kernel, or a sandbox that forbids the call
  }
  // Each name is opened from the folder before it with O_NOFOLLOW, so a link put in place during
  // the walk makes the open fail and is not entered.
  Fd held;
  int at = base;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = own.names[i].string();
    Fd next(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      // Kept before fstatat can overwrite it. The open's error alone does not tell a link from a
      // plain file in the way, since O_DIRECTORY can give ENOTDIR for both, so the entry itself is
      // asked.
      const int e = errno;
      struct stat st {};
      if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        throw LinkRefusal(JoinNames(own, i + 1), true);
      }
      *err = e;
      return Fd();
    }
    held = std::move(next);
    at = held.get();
  }
  return held;
}

// A folder that cannot be opened is noted in missing, not thrown, so that each caller can answer
// false or fail with its own words. A link on the way does throw, even for callers that only ask
// whether something exists.
Place Locate(const Path& path) {
  Place place;
  const auto own = FindOwnPath(path);
  if (!own) {
    place.name = path.string();
    return place;
  }
  place.own = true;
  place.name = own->names.back().string();
  // Opened without O_NOFOLLOW: links in the path of the base itself are followed, and only the
  // names below it are held to the stricter rule.
  Fd base(::open(own->base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) {
    place.missing = errno;
    return place;
  }
  // The entry lies directly in the base, so there is no folder between them to open.
  if (own->names.size() == 1) {
    place.folder = std::move(base);
    return place;
  }
  // For names a, b, c this opens a/b and leaves c as the name, which is not looked at yet: it may
  // be absent or a link.
  place.folder = OpenBeneath(base.get(), *own, own->names.size() - 1, &place.missing);
  return place;
}

// The status of the place's entry (of a link itself in the program's own folders).
bool StatAt(const Place& place, struct stat* st) {
  // When missing is set no system call is made and errno means nothing, so callers that report a
  // failure must prefer missing to errno.
  return place.missing == 0 &&
         ::fstatat(place.at(), place.name.c_str(), st, place.statFlags()) == 0;
}

bool IsOwnLink(const Place& place) {
  struct stat st {};
  return place.own && StatAt(place, &st) && S_ISLNK(st.st_mode);
}

// Opens the place's file; a link in the program's own folders is refused.
Fd OpenAt(const Place& place, const Path& path, int flags, mode_t mode, const char* what) {
  // Throws on every failure, so callers get a valid descriptor and need no check of their own.
  if (place.missing != 0) Fail(what, path, place.missing);
  Fd fd(::openat(place.at(), place.name.c_str(), flags | place.noFollow() | O_CLOEXEC, mode));
  if (fd.get() < 0) {
    // Saved because IsOwnLink makes a system call that may change errno. ELOOP can also come from
    // a path outside the own folders whose links run in a circle, and that stays an ordinary
    // failure.
    const int err = errno;
    if (err == ELOOP && IsOwnLink(place)) throw LinkRefusal(path, false);
    Fail(what, path, err);
  }
  return fd;
}

// A bare name such as "data.bin" has an empty parent path, which cannot be opened as a folder, so
// "." stands for it.
Path FolderOf(const Path& path) {
  Path folder = path.parent_path();
  return folder.empty() ? Path(".") : folder;
}

// Flushes through the descriptor already open, so it is the file just written that is flushed,
// whatever the path names by now. The flush is reported only once fsync has succeeded.
void FlushOpened(int fd, const Path& path) {
  fault::FlushPoint(path);
  if (::fsync(fd) != 0) Fail("Cannot flush", path);
  fault::Flushed(path, false);
}

// The folder flushes a change owes, made now or with its group's.
void EntryChanged(const Path& path) {
  // Used when an entry is replaced, removed or newly written. MoveFileTo relies on the two rounds
  // being distinct: the target's folder goes into First, the source's into Late.
  GroupedFlushes::Changed(FolderOf(path), GroupedFlushes::Round::Late);
}
void EntryArrived(const Path& path) {
  GroupedFlushes::Changed(FolderOf(path), GroupedFlushes::Round::First);
}

// Writes bytes to a new, flushed file beside the place's file and returns its name
// in the place's folder.
std::string WriteBeside(const Place& place, const Path& target, std::string_view bytes,
                        mode_t mode) {
  // One generator for each thread, seeded on first use, so threads share no state and need no
  // lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "pack.bin" this gives a name like "pack.bin.orvane-48213077.tmp". It stays in the same
    // folder, since a rename cannot cross file systems.
    const std::string tmp =
        place.name + ".orvane-" + std::to_string(rng() % 1000000000ULL) + ".tmp";
    // O_EXCL makes the open fail when the name exists in any form, a link included, so nothing
    // already there is written to. A taken name leads to a new number, at most 100 times.
    Fd fd(::openat(place.at(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   mode));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      Fail("Cannot write", target);  // the file beside it is the program's own
    }
    // Used for messages and fault points only. Outside the own folders place.name is the whole
    // path, so tmp is complete already; inside it is a last name and gets its folder back.
    const Path tmpPath = place.own ? FolderOf(target) / tmp : Path(tmp);
    fault::Created(tmpPath, false);
    try {
      WriteAll(fd.get(), bytes, tmpPath);
      // Flushed before the caller renames it, so that the new name cannot come to stand for bytes
      // that never reached the disk.
      FlushOpened(fd.get(), tmpPath);
      CloseChecked(fd, tmpPath);
    } catch (const Error&) {  // a crash point leaves it, as a kill would
      ::unlinkat(place.at(), tmp.c_str(), 0);
      throw;
    }
    return tmp;
  }
  throw Error::OnPath("Cannot create a file beside", target, "too many attempts");
}

// Calls take(name, st) for each entry of folder but "." and "..", with its status
// (of the link itself when follow is false). Entries gone since readdir are skipped.
template <typename Take>
void ReadFolder(const Path& folder, bool follow, Take take) {
  struct Close {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const Place place = Locate(folder);
  if (place.missing != 0) Fail("Cannot list folder", folder, place.missing);
  // Own places add O_NOFOLLOW, so a folder replaced by a link fails here and is refused below.
  Fd opened(::openat(place.at(), place.name.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow()));
  if (opened.get() < 0) {
    const int err = errno;
    if (IsOwnLink(place)) throw LinkRefusal(folder, true);
    Fail("Cannot list folder", folder, err);
  }
  // On success the DIR takes over the descriptor and closes it, so opened must let go of it
  // afterwards. On failure opened still owns it and closes it.
  const std::unique_ptr<DIR, Close> dir(::fdopendir(opened.get()));
  if (!dir) Fail("Cannot list folder", folder);
  opened.release();
  for (;;) {
    // readdir returns null both at the end and on failure. Only an errno cleared before each call
    // tells them apart after the loop, as fstatat and take may have set it in between.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name.empty() || name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since readdir (or a link to nothing): not a file of the folder.
      if (errno == ENOENT) continue;
      Fail("Cannot list folder", folder / name);
    }
    take(name, st);
  }
  // A short list would make the packer leave members out of the game's archive.
  if (errno != 0) Fail("Cannot list folder", folder);
}

}  // namespace

// False covers all reasons the status cannot be had, not just absence. In the own folders a link
// is no file, even when it points to one.
bool FileExists(const Path& path) {
  struct stat st {};
  return StatAt(Locate(path), &st) && S_ISREG(st.st_mode);
}

bool FolderExists(const Path& path) {
  struct stat st {};
  return StatAt(Locate(path), &st) && S_ISDIR(st.st_mode);
}

// A link in the own folders is refused, since its own status would give the length of the link and
// not of a file.
std::uint64_t FileLength(const Path& path) {
  const Place place = Locate(path);
  struct stat st {};
  // StatAt sets no errno when a folder on the way was missing, so that error comes first.
  if (!StatAt(place, &st)) Fail("Cannot read", path, place.missing ? place.missing : errno);
  if (place.own && S_ISLNK(st.st_mode)) throw LinkRefusal(path, false);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot read", path, "not a file");
  return static_cast<std::uint64_t>(st.st_size);
}

std::string ReadFile(const Path& path) {
  Fd fd = OpenAt(Locate(path), path, O_RDONLY, 0, "Cannot read");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("Cannot read", path);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot read", path, "not a file");
  std::string out;
  // The size is only a first guess: the file may grow or shrink while it is read, so the loop goes
  // on until read returns 0.
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  char probe[4096];
  for (;;) {
    // Past the size the file had, read into a small buffer: a file read whole then
    // costs no second, larger allocation.
    const bool full = got == out.size();
    // A 10-byte file fills out with one read, and the next goes to probe and finds the end. Had it
    // grown by 3 bytes, probe would catch them and append would make out 13 long, so got equals
    // its size again. A file that reports size 0 is read through probe from the start.
    char* into = full ? probe : out.data() + got;
    const std::size_t room = full ? sizeof probe : out.size() - got;
    const ssize_t n = ::read(fd.get(), into, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read", path);
    }
    if (n == 0) break;
    if (full) out.append(probe, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes left over when the file ended before the size it had reported.
  out.resize(got);
  return out;
}

namespace {

// Writes bytes to the file opened with flags (beside O_WRONLY | O_CREAT | O_CLOEXEC).
void WriteOpened(const Path& path, std::string_view bytes, int flags) {
  fault::Point(path);
  const Place place = Locate(path);
  struct stat before {};
  // Asked before the open, because O_CREAT leaves no trace of whether the file was there.
  const bool existed = StatAt(place, &before);
  Fd fd = OpenAt(place, path, O_WRONLY | O_CREAT | flags, 0666, "Cannot write");
  if (!existed) fault::Created(path, false);
  WriteAll(fd.get(), bytes, path);
  CloseChecked(fd, path);
}

}  // namespace

// Nothing is flushed here or in AppendToFile; WriteFileAtomically and WriteFileFlushed are the
// ones that do.
void WriteFile(const Path& path, std::string_view bytes) { WriteOpened(path, bytes, O_TRUNC); }

void AppendToFile(const Path& path, std::string_view bytes) { WriteOpened(path, bytes, O_APPEND); }

// The bytes go to a new file beside the old one, are flushed, and take over the name by a rename.
// A reader finds the old contents or the new ones whole, and a failure before the rename leaves
// the old file as it was.
void WriteFileAtomically(const Path& path, std::string_view bytes) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot replace", path, place.missing);
  mode_t mode = 0666;
  struct stat st {};
  if (StatAt(place, &st)) {
    // The rename would silently replace the link itself, so it is refused before anything is
    // written.
    if (place.own && S_ISLNK(st.st_mode)) throw LinkRefusal(path, false);
    if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot replace", path, "not a file");
    // A replaced file hands its permission bits on to the new one: a mode of 0100644 gives 0644. A
    // new file starts from 0666.
    mode = st.st_mode & 07777;
  }
  const std::string tmp = WriteBeside(place, path, bytes, mode);
  if (::renameat(place.at(), tmp.c_str(), place.at(), place.name.c_str()) != 0) {
    // Kept before unlinkat, which may set errno anew.
    const int err = errno;
    ::unlinkat(place.at(), tmp.c_str(), 0);
    Fail("Cannot replace", path, err);
  }
  EntryChanged(path);
}


// Opens the file, lets write send it in pieces, then flushes and closes. The target is emptied at
// the start, so unlike WriteFileAtomically a failure in write leaves a partial file. The sink
// refers to locals of this call and must not be kept beyond it.
void WriteFileFlushed(const Path& path, const std::function<void(const ByteSink&)>& write) {
  fault::Point(path);
  const Place place = Locate(path);
  struct stat before {};
  const bool existed = StatAt(place, &before);
  Fd fd = OpenAt(place, path, O_WRONLY | O_CREAT | O_TRUNC, 0666, "Cannot write");
  if (!existed) fault::Created(path, false);
  std::string buffer;
  buffer.reserve(kWriteBuffer);
  write([&](std::string_view bytes) {
    // The buffer holds 262144 bytes. With 200000 waiting and 100000 arriving the sum is too large,
    // so the 200000 are written and the 100000 then wait in the empty buffer.
    if (buffer.size() + bytes.size() > kWriteBuffer) {
      WriteAll(fd.get(), buffer, path);
      buffer.clear();
    }
    // A piece this large skips the buffer. The order holds, since anything waiting made the sum
    // exceed the limit and was written just above.
    if (bytes.size() >= kWriteBuffer) {
      WriteAll(fd.get(), bytes, path);
    } else {
      buffer += bytes;
    }
  });
  WriteAll(fd.get(), buffer, path);
  FlushOpened(fd.get(), path);
  CloseChecked(fd, path);
  // A file that was there keeps its folder entry, so only a new one owes its folder a flush.
  if (!existed) EntryChanged(path);
}

void FlushFile(const Path& path) {
  Fd fd = OpenAt(Locate(path), path, O_RDONLY, 0, "Cannot flush");
  FlushOpened(fd.get(), path);
}

// Opens the path as given, without Locate. The GroupedFlushes calls above are how changes in this
// file ask for a folder to be flushed.
void FlushFolder(const Path& folder) {
  fault::FlushPoint(folder);
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) Fail("Cannot open folder", folder);
  // Some file systems cannot flush a folder (EINVAL); their entries are as durable as
  // they make them.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) Fail("Cannot flush folder", folder);
  fault::Flushed(folder, true);
}

// Device and inode number together tell whether two paths lead to one file. Links are followed,
// and any failure gives no key.
std::optional<FileKey> FileKeyOf(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void CopyFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  Fd in = OpenAt(Locate(source), source, O_RDONLY, 0, "Cannot copy");
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) Fail("Cannot copy", source);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot copy", source, "not a file");
  // Opening the target empties it: copying a file onto itself would lose it.
  const Place to = Locate(target);
  struct stat existing {};
  // Must come before the target is opened with O_TRUNC. Comparing device and inode also catches
  // two hard links to one file, which comparing paths would miss.
  if (StatAt(to, &existing) && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
    throw Error::OnPath("Cannot copy", source, "source and target are the same file");
  }
  const bool existed = StatAt(to, &existing);
  // The source's permission bits apply only if the target is created here; an existing target
  // keeps its own.
  Fd out = OpenAt(to, target, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 0777, "Cannot copy to");
  if (!existed) fault::Created(target, false);
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot copy", source);
    }
    if (n == 0) break;
    WriteAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)), target);
  }
  // MoveFileTo deletes the source after this copy, so the bytes must have reached the disk before
  // the function returns.
  FlushOpened(out.get(), target);
  CloseChecked(out, target);
  if (!existed) EntryChanged(target);
}

// Renames where it can, and copies and deletes only when the two folders lie on different file
// systems. An existing target file is replaced.
void MoveFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  const Place from = Locate(source);
  struct stat st {};
  if (!StatAt(from, &st)) Fail("Cannot move", source, from.missing ? from.missing : ENOENT);
  if (from.own && S_ISLNK(st.st_mode)) throw LinkRefusal(source, false);
  // Anything but a plain file, a folder for instance, is reported as if no such file were there.
  if (!S_ISREG(st.st_mode)) Fail("Cannot move", source, ENOENT);
  const Place to = Locate(target);
  if (to.missing != 0) Fail("Cannot move to", target, to.missing);
  // A rename would replace the link without a word.
  if (IsOwnLink(to)) throw LinkRefusal(target, false);
  if (::renameat(from.at(), from.name.c_str(), to.at(), to.name.c_str()) == 0) {
    // Two names of one file (as a power cut between a move's two folders can leave
    // them): rename does nothing, and the source must still go.
    struct stat left {};
    struct stat arrived {};
    // Comparing the normalized paths keeps a move of a file onto its own path, as from "a/./b" to
    // "a/b", from deleting its only name. Only a second name for the same inode is removed.
    if (source.lexically_normal() != target.lexically_normal() &&
        ::fstatat(from.at(), from.name.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(to.at(), to.name.c_str(), &arrived, 0) == 0 && left.st_dev == arrived.st_dev &&
        left.st_ino == arrived.st_ino && ::unlinkat(from.at(), from.name.c_str(), 0) != 0) {
      Fail("Cannot move", source);
    }
    EntryArrived(target);
    // Within one folder, the flush already owed for the target covers the vanished source name
    // too.
    if (FolderOf(source) != FolderOf(target)) EntryChanged(source);
    return;
  }
  if (errno != EXDEV) {
    // Saved before the message is built and the folders are examined, as either may change errno.
    const int err = errno;
    std::string text = "Cannot move \"" + PathToBytes(source) + "\" to \"" + PathToBytes(target) +
                       "\": " + Reason(err);
    if (err == EACCES || err == EPERM || err == EROFS) {
      // Either folder may be the one that refuses; the person needs to know which.
      for (const Path& folder : {target.parent_path(), source.parent_path()}) {
        // The target's folder is asked first and the first that refuses is named. An empty parent
        // path, from a bare name, does not count as a folder and adds nothing.
        if (FolderExists(folder) && !CanWriteFolder(folder)) {
          text += " (the folder \"" + PathToBytes(folder) + "\" cannot be written)";
          break;
        }
      }
    }
    throw Error(text);
  }
  // The source goes only after the copy has been written, flushed and closed; if the copy throws,
  // the source is untouched.
  CopyFileTo(source, target);
  RemoveFile(source);
}

void RemoveFile(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot delete", path, place.missing);
  // Does not follow a link: the entry itself goes. An absent file is a failure here, not a
  // success.
  if (::unlinkat(place.at(), place.name.c_str(), 0) != 0) Fail("Cannot delete", path);
  EntryChanged(path);
}

// Gives an existing file a second name. False means that a hard link cannot be had here, so the
// caller may choose another way; other failures, such as a name already taken, throw.
bool LinkFile(const Path& existing, const Path& link) {
  fault::Point(link);
  const Place from = Locate(existing);
  if (from.missing != 0) Fail("Cannot link to", existing, from.missing);
  if (IsOwnLink(from)) throw LinkRefusal(existing, false);
  const Place to = Locate(link);
  if (to.missing != 0) Fail("Cannot link to", link, to.missing);
  if (::linkat(from.at(), from.name.c_str(), to.at(), to.name.c_str(), 0) == 0) {
    EntryChanged(link);
    return true;
  }
  const int err = errno;
  // Not permitted or not supported by the file system, two different file systems, or too many
  // links on the file already.
  if (err == EPERM || err == EXDEV || err == EOPNOTSUPP || err == EMLINK) return false;
  Fail("Cannot link to", link, err);
}

// Succeeds when the folder is there already, but does not create missing parents.
void MakeFolder(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot create folder", path, place.missing);
  if (::mkdirat(place.at(), place.name.c_str(), 0777) == 0) {
    fault::Created(path, true);
    EntryArrived(path);
    return;
  }
  const int err = errno;
  struct stat st {};
  // Outside the own folders the status follows links, so a link to a folder is accepted as that
  // folder. Inside, the link shows itself and is refused.
  if (err == EEXIST && StatAt(place, &st)) {
    if (S_ISDIR(st.st_mode)) return;
    if (place.own && S_ISLNK(st.st_mode)) throw LinkRefusal(path, true);
  }
  Fail("Cannot create folder", path, err);
}

// No hidden attribute is set; whether the folder is hidden depends on a leading dot in the name
// the caller chose.
void MakeHiddenFolder(const Path& path) { MakeFolder(path); }

bool RemoveFolder(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot remove folder", path, place.missing);
  if (::unlinkat(place.at(), place.name.c_str(), AT_REMOVEDIR) == 0) {
    EntryChanged(path);
    return true;
  }
  const int err = errno;
  // POSIX lets a system use either error for a folder that still has entries. That is an ordinary
  // answer, so it gives false and nothing is deleted.
  if (err == ENOTEMPTY || err == EEXIST) return false;
  Fail("Cannot remove folder", path, err);
}

std::vector<std::string> ListFiles(const Path& folder) {
  std::vector<std::string> names;
  // Links are followed, so a link to a plain file is listed as a file, while names with a leading
  // dot are left out. Sorting makes the result independent of the order readdir happens to give.
  ReadFolder(folder, true, [&](const std::string& name, const struct stat& st) {
    if (name[0] != '.' && S_ISREG(st.st_mode)) names.push_back(name);
  });
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  return names;
}

std::vector<FolderEntry> ListEntries(const Path& folder) {
  std::vector<FolderEntry> entries;
  // Links are not followed and show up as links; names with a leading dot are kept, unlike in
  // ListFiles.
  ReadFolder(folder, false, [&](const std::string& name, const struct stat& st) {
    const EntryKind kind = S_ISLNK(st.st_mode)   ? EntryKind::Link
                           : S_ISREG(st.st_mode) ? EntryKind::File
                           : S_ISDIR(st.st_mode) ? EntryKind::Folder
                                                 : EntryKind::Other;
    // The inode's change time in nanoseconds: 2 seconds and 5 nanoseconds give 2000000005. It also
    // moves when only the mode or the number of links changes.
    const auto changed = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
                         static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
    entries.push_back({name, kind, static_cast<std::uint64_t>(st.st_size), changed});
  });
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
  return entries;
}

namespace {

// Unlike StatAt this never follows the last name, so it finds links outside the own folders as
// well.
bool LinkAt(const Place& place) {
  struct stat st {};
  return place.missing == 0 &&
         ::fstatat(place.at(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

}  // namespace

// Returns the path as it was given when an entry of that name exists; the folder is not searched
// for another spelling. A link to nothing counts as existing.
std::optional<Path> StoredName(const Path& path) {
  const Place place = Locate(path);
  struct stat st {};
  if (place.missing != 0 ||
      ::fstatat(place.at(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return path;
}

bool IsLink(const Path& path) { return LinkAt(Locate(path)); }

void RemoveLink(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  // An unreachable folder or an absent entry also ends here, since LinkAt answers false for both.
  // The check keeps a plain file from being deleted by unlinkat below.
  if (!LinkAt(place)) throw Error::OnPath("Cannot delete the link", path, "it is no link");
  if (::unlinkat(place.at(), place.name.c_str(), 0) != 0) Fail("Cannot delete the link", path);
  EntryChanged(path);
}

bool CanWriteFolder(const Path& folder) {
  const Place place = Locate(folder);
  struct stat st {};
  // Creating or removing entries needs both write and search permission on a folder. The mode bits
  // alone would miss a file system mounted read-only, so the system is asked.
  return StatAt(place, &st) && S_ISDIR(st.st_mode) &&
         ::faccessat(place.at(), place.name.c_str(), W_OK | X_OK, 0) == 0;
}

namespace {

// Reads up to size bytes, fewer only at the end of the file.
std::size_t ReadSome(int fd, char* into, std::size_t size, const Path& path) {
  // Keeps reading after a short read, so that a count below size means the end of the file. Both
  // comparisons below rest on that.
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read", path);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

constexpr std::size_t kCompareSlice = std::size_t{1} << 16;

}  // namespace

bool SameFileContents(const Path& a, const Path& b) {
  Fd fa = OpenAt(Locate(a), a, O_RDONLY, 0, "Cannot read");
  Fd fb = OpenAt(Locate(b), b, O_RDONLY, 0, "Cannot read");
  struct stat sa {
  }, sb{};
  if (::fstat(fa.get(), &sa) != 0) Fail("Cannot read", a);
  if (::fstat(fb.get(), &sb) != 0) Fail("Cannot read", b);
  if (!S_ISREG(sa.st_mode)) throw Error::OnPath("Cannot read", a, "not a file");
  if (!S_ISREG(sb.st_mode)) throw Error::OnPath("Cannot read", b, "not a file");
  // One file under two names needs no reading, and files of different sizes cannot be equal.
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  if (sa.st_size != sb.st_size) return false;
  std::string x(kCompareSlice, '\0'), y(kCompareSlice, '\0');
  for (;;) {
    const std::size_t n = ReadSome(fa.get(), x.data(), x.size(), a);
    const std::size_t m = ReadSome(fb.get(), y.data(), y.size(), b);
    if (n != m || std::memcmp(x.data(), y.data(), n) != 0) return false;
    // Both counts are equal here, so a short slice ends both files. Two equal files of 100000
    // bytes match on 65536, then on 34464, and the second, short slice gives true.
    if (n < x.size()) return true;
  }
}

bool FileHoldsBytes(const Path& file, std::string_view bytes) {
  Fd fd = OpenAt(Locate(file), file, O_RDONLY, 0, "Cannot read");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("Cannot read", file);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot read", file, "not a file");
  if (static_cast<std::uint64_t>(st.st_size) != bytes.size()) return false;
  std::string slice(kCompareSlice, '\0');
  std::size_t at = 0;
  for (;;) {
    const std::size_t n = ReadSome(fd.get(), slice.data(), slice.size(), file);
    // The file may have grown since its size was taken. The first test keeps memcmp from reading
    // past the end of bytes.
    if (n > bytes.size() - at || std::memcmp(slice.data(), bytes.data() + at, n) != 0) {
      return false;
    }
    at += n;
    if (n < slice.size()) return at == bytes.size();
  }
}

bool EnforceRedirectionTrust() { return false; }

// Reports failure as open does, with -1 and errno, but a link on the way to the folder still
// throws LinkRefusal from Locate. O_CLOEXEC is not added, so the caller must pass it if wanted.
int OpenReached(const Path& path, int flags, mode_t mode) {
  const Place place = Locate(path);
  if (place.missing != 0) {
    errno = place.missing;
    return -1;
  }
  return ::openat(place.at(), place.name.c_str(), flags | place.noFollow(), mode);
}

Path ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::filesystem::current_path();
  // readlink puts no zero byte at the end, so the length it returned marks the text.
  return Path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

Path UserConfigFolder() {
  // A relative value is to be ignored, as the XDG base directories say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return Path(config);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return Path(home) / ".config";
  }
  // With no absolute path in either variable the result is empty, which the caller must handle.
  return {};
}

Path UserDownloadsFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  const Path downloads = Path(home) / "Downloads";
  // Falls back to the home folder when it has no Downloads folder.
  return FolderExists(downloads) ? downloads : Path(home);
}

Path PathFromBytes(std::string_view bytes) { return Path(std::string(bytes)); }

std::string PathToBytes(const Path& path) { return path.string(); }

}  // namespace orvane

namespace orvane {

void UseBinaryStandardStreams() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StreamIsUtf8Terminal(int stream) {
  // Stream 2 is standard error; any other number is taken as standard output.
  if (::isatty(stream == 2 ? STDERR_FILENO : STDOUT_FILENO) != 1) return false;
  const char* locale = nullptr;
  // The first variable that is set and not empty decides, in the order the C library uses. With
  // LC_ALL=C and LANG=en_US.UTF-8 the answer is therefore false.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  if (locale == nullptr) return false;
  const std::string lower = LowerAscii(locale);
  // Lowered first, since locales are spelled both "en_US.UTF-8" and "en_US.utf8".
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace orvane
