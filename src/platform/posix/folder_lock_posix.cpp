#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/posix/reached_open.h"

namespace orvane {

FolderLock::FolderLock(const GameFolder& game) {
  game.CheckOwnFolders();
  const Path path = JoinFixed(game.DlcFolder(), ".orvane.lock");
  // Never through a link: opening with O_CREAT would create or lock its target.
  fd_ = OpenReached(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    const int err = errno;
    if (err == ELOOP) throw Error::OnPath("Cannot open the lock file", path, "it is a link");
    throw Error::OnPath("Cannot open the lock file", path, std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw Error::OnPath("Cannot open the lock file", path, "it is not a plain file");
  }
  // flock locks belong to the open file description, so a second open in this
  // process conflicts as well.
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) throw Error(kBusyMessage);
    throw Error::OnPath("Cannot lock", path, std::strerror(err));
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvane
