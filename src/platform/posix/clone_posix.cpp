/*
 * Copies a file so that the target is replaced in one step: the data goes into a new file beside
 * it, is flushed, and is then renamed over it. Also reads the size and modification time of a
 * regular file as a stamp.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "platform/clone.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/posix/fd.h"

namespace orvane {
namespace {

using posix::Fail;
using posix::Fd;

void CopyBytes(int in, int out, const Path& source, const Path& target) {
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot copy", source);
    }
    if (n == 0) return;
    // write may take fewer bytes than asked: if 60 of 100 go out, the next call starts at byte 60
    // with 40 left.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail("Cannot write", target);
      }
      done += w;
    }
  }
}

}  // namespace

void CloneFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) Fail("Cannot copy", source);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) Fail("Cannot copy", source);
  if (!S_ISREG(st.st_mode)) throw Error::OnPath("Cannot copy", source, "not a file");
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  Path tmp = target;
  tmp += ".orvane-" + std::to_string(rng() % 1000000000ULL) + ".tmp";
  // O_EXCL fails on a name already taken. That happens before the try block, so the cleanup there
  // removes only a file made here.
  Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
  if (out.get() < 0) Fail("Cannot write", tmp);
  try {
    bool cloned = false;
#if defined(FICLONE)
    // A clone shares the data blocks instead of copying them. It fails across file systems or
    // where unsupported, and the bytes are copied instead.
    cloned = ::ioctl(out.get(), FICLONE, in.get()) == 0;
#endif
    if (!cloned) CopyBytes(in.get(), out.get(), source, tmp);
    // Must come before the rename, or a crash could leave the target's name on incomplete data.
    if (::fsync(out.get()) != 0) Fail("Cannot flush", tmp);
    if (::close(out.release()) != 0) Fail("Cannot write", tmp);
    if (::rename(tmp.c_str(), target.c_str()) != 0) Fail("Cannot replace", target);
  } catch (...) {
    if (out.get() >= 0) ::close(out.release());
    ::unlink(tmp.c_str());
    throw;
  }
  // The rename lasts through a crash once its folder is flushed. A bare file name has no parent,
  // hence ".". A failure here is thrown with the target already replaced.
  Path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL)
    Fail("Cannot flush folder", folder);
}

std::optional<FileStamp> StampOf(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
  stamp.written = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace orvane
