#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "base/text.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/fs.h"

namespace orvane {
namespace {

std::string Reason(int err) { return std::strerror(err); }

[[noreturn]] void Fail(const std::string& what, const Path& path, int err = errno) {
  throw Error::OnPath(what, path, Reason(err));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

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

void CloseChecked(Fd& fd, const Path& path) {
  if (::close(fd.release()) != 0) Fail("Cannot write", path);
}

Path FolderOf(const Path& path) {
  Path folder = path.parent_path();
  return folder.empty() ? Path(".") : folder;
}

void FlushOpened(int fd, const Path& path) {
  fault::FlushPoint(path);
  if (::fsync(fd) != 0) Fail("Cannot flush", path);
  fault::Flushed(path, false);
}

// The folder flushes a change owes, made now or with its group's.
void EntryChanged(const Path& path) {
  GroupedFlushes::Changed(FolderOf(path), GroupedFlushes::Round::Late);
}
void EntryArrived(const Path& path) {
  GroupedFlushes::Changed(FolderOf(path), GroupedFlushes::Round::First);
}

// Writes bytes to a new, flushed file beside target and returns its path.
Path WriteBeside(const Path& target, std::string_view bytes, mode_t mode) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    Path tmp = target;
    tmp += ".orvane-" + std::to_string(rng() % 1000000000ULL) + ".tmp";
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      Fail("Cannot write", target);  // the file beside it is the program's own
    }
    fault::Created(tmp, false);
    try {
      WriteAll(fd.get(), bytes, tmp);
      FlushOpened(fd.get(), tmp);
      CloseChecked(fd, tmp);
    } catch (const Error&) {  // a crash point leaves it, as a kill would
      ::unlink(tmp.c_str());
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
  const std::unique_ptr<DIR, Close> dir(::opendir(folder.c_str()));
  if (!dir) Fail("Cannot list folder", folder);
  for (;;) {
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

bool FileExists(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t FileLength(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail("Cannot read", path);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot read", path, "not a file");
  return static_cast<std::uint64_t>(st.st_size);
}

std::string ReadFile(const Path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("Cannot read", path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("Cannot read", path);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot read", path, "not a file");
  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  char probe[4096];
  for (;;) {
    // Past the size the file had, read into a small buffer: a file read whole then
    // costs no second, larger allocation.
    const bool full = got == out.size();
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
  out.resize(got);
  return out;
}

namespace {

// Writes bytes to the file opened with flags (beside O_WRONLY | O_CREAT | O_CLOEXEC).
void WriteOpened(const Path& path, std::string_view bytes, int flags) {
  fault::Point(path);
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (fd.get() < 0) Fail("Cannot write", path);
  if (!existed) fault::Created(path, false);
  WriteAll(fd.get(), bytes, path);
  CloseChecked(fd, path);
}

}  // namespace

void WriteFile(const Path& path, std::string_view bytes) { WriteOpened(path, bytes, O_TRUNC); }

void AppendToFile(const Path& path, std::string_view bytes) { WriteOpened(path, bytes, O_APPEND); }

void WriteFileAtomically(const Path& path, std::string_view bytes) {
  fault::Point(path);
  mode_t mode = 0666;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot replace", path, "not a file");
    mode = st.st_mode & 07777;
  }
  const Path tmp = WriteBeside(path, bytes, mode);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    Fail("Cannot replace", path, err);
  }
  EntryChanged(path);
}

void WriteFileFlushed(const Path& path, std::string_view bytes) {
  fault::Point(path);
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail("Cannot write", path);
  if (!existed) fault::Created(path, false);
  WriteAll(fd.get(), bytes, path);
  FlushOpened(fd.get(), path);
  CloseChecked(fd, path);
  if (!existed) EntryChanged(path);
}

void FlushFile(const Path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("Cannot flush", path);
  FlushOpened(fd.get(), path);
}

void FlushFolder(const Path& folder) {
  fault::FlushPoint(folder);
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) Fail("Cannot open folder", folder);
  // Some file systems cannot flush a folder (EINVAL); their entries are as durable as
  // they make them.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) Fail("Cannot flush folder", folder);
  fault::Flushed(folder, true);
}

std::optional<FileKey> FileKeyOf(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void CopyFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) Fail("Cannot copy", source);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) Fail("Cannot copy", source);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot copy", source, "not a file");
  // Opening the target empties it: copying a file onto itself would lose it.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
      existing.st_ino == st.st_ino) {
    throw Error::OnPath("Cannot copy", source, "source and target are the same file");
  }
  const bool existed = ::access(target.c_str(), F_OK) == 0;
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777));
  if (out.get() < 0) Fail("Cannot copy to", target);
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
  FlushOpened(out.get(), target);
  CloseChecked(out, target);
  if (!existed) EntryChanged(target);
}

void MoveFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  if (!FileExists(source)) Fail("Cannot move", source, ENOENT);
  if (::rename(source.c_str(), target.c_str()) == 0) {
    // Two names of one file (as a power cut between a move's two folders can leave
    // them): rename does nothing, and the source must still go.
    struct stat from {};
    struct stat to {};
    if (source.lexically_normal() != target.lexically_normal() &&
        ::lstat(source.c_str(), &from) == 0 && ::stat(target.c_str(), &to) == 0 &&
        from.st_dev == to.st_dev && from.st_ino == to.st_ino && ::unlink(source.c_str()) != 0) {
      Fail("Cannot move", source);
    }
    EntryArrived(target);
    if (FolderOf(source) != FolderOf(target)) EntryChanged(source);
    return;
  }
  if (errno != EXDEV) {
    const int err = errno;
    std::string text = "Cannot move \"" + PathToBytes(source) + "\" to \"" + PathToBytes(target) +
                       "\": " + Reason(err);
    if (err == EACCES || err == EPERM || err == EROFS) {
      // Either folder may be the one that refuses; the person needs to know which.
      for (const Path& folder : {target.parent_path(), source.parent_path()}) {
        if (FolderExists(folder) && !CanWriteFolder(folder)) {
          text += " (the folder \"" + PathToBytes(folder) + "\" cannot be written)";
          break;
        }
      }
    }
    throw Error(text);
  }
  CopyFileTo(source, target);
  RemoveFile(source);
}

void RemoveFile(const Path& path) {
  fault::Point(path);
  if (::unlink(path.c_str()) != 0) Fail("Cannot delete", path);
  EntryChanged(path);
}

bool LinkFile(const Path& existing, const Path& link) {
  fault::Point(link);
  if (::link(existing.c_str(), link.c_str()) == 0) {
    EntryChanged(link);
    return true;
  }
  const int err = errno;
  if (err == EPERM || err == EXDEV || err == EOPNOTSUPP || err == EMLINK) return false;
  Fail("Cannot link to", link, err);
}

void MakeFolder(const Path& path) {
  fault::Point(path);
  if (::mkdir(path.c_str(), 0777) == 0) {
    fault::Created(path, true);
    EntryArrived(path);
    return;
  }
  const int err = errno;
  if (err == EEXIST && FolderExists(path)) return;
  Fail("Cannot create folder", path, err);
}

void MakeHiddenFolder(const Path& path) { MakeFolder(path); }

bool RemoveFolder(const Path& path) {
  fault::Point(path);
  if (::rmdir(path.c_str()) == 0) {
    EntryChanged(path);
    return true;
  }
  const int err = errno;
  if (err == ENOTEMPTY || err == EEXIST) return false;
  Fail("Cannot remove folder", path, err);
}

std::vector<std::string> ListFiles(const Path& folder) {
  std::vector<std::string> names;
  ReadFolder(folder, true, [&](const std::string& name, const struct stat& st) {
    if (name[0] != '.' && S_ISREG(st.st_mode)) names.push_back(name);
  });
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  return names;
}

std::vector<FolderEntry> ListEntries(const Path& folder) {
  std::vector<FolderEntry> entries;
  ReadFolder(folder, false, [&](const std::string& name, const struct stat& st) {
    const EntryKind kind = S_ISLNK(st.st_mode)   ? EntryKind::Link
                           : S_ISREG(st.st_mode) ? EntryKind::File
                           : S_ISDIR(st.st_mode) ? EntryKind::Folder
                                                 : EntryKind::Other;
    entries.push_back({name, kind});
  });
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
  return entries;
}

std::optional<Path> StoredName(const Path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return path;
}

bool IsLink(const Path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void RemoveLink(const Path& path) {
  fault::Point(path);
  if (!IsLink(path)) throw Error::OnPath("Cannot delete the link", path, "it is no link");
  if (::unlink(path.c_str()) != 0) Fail("Cannot delete the link", path);
  EntryChanged(path);
}

bool CanWriteFolder(const Path& folder) {
  return FolderExists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

Path ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::filesystem::current_path();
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
  return {};
}

Path UserDownloadsFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  const Path downloads = Path(home) / "Downloads";
  return FolderExists(downloads) ? downloads : Path(home);
}

Path PathFromBytes(std::string_view bytes) { return Path(std::string(bytes)); }

std::string PathToBytes(const Path& path) { return path.string(); }

}  // namespace orvane

namespace orvane {

void UseBinaryStandardStreams() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StreamIsUtf8Terminal(int stream) {
  if (::isatty(stream == 2 ? STDERR_FILENO : STDOUT_FILENO) != 1) return false;
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  if (locale == nullptr) return false;
  const std::string lower = LowerAscii(locale);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace orvane
