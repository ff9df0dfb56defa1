/*
 * Holds an exclusive lock on one byte of a hidden file in the DLC folder while a FolderLock lives;
 * a second holder is refused at once.
 */
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace orvane {

FolderLock::FolderLock(const GameFolder& game) {
  game.CheckOwnFolders();
  const Path path = JoinFixed(game.DlcFolder(), ".orvane.lock");
  // The reparse point itself is opened, never its target, and then refused.
  HANDLE h =
      ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // All sharing is granted above, so a second holder normally gets past this open and meets the
  // busy message at LockFileEx.
  if (h == INVALID_HANDLE_VALUE) {
    throw Error::OnPath("Cannot open the lock file", path, SystemReason(::GetLastError()));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    ::CloseHandle(h);
    throw Error::OnPath("Cannot open the lock file", path, "it is a link");
  }
  OVERLAPPED at{};
  // Byte 0 can be locked even in an empty file.
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) throw Error(kBusyMessage);
    throw Error::OnPath("Cannot lock", path, SystemReason(err));
  }
  // Set only once the lock is held: a throwing constructor runs no destructor, so the failures
  // above close h themselves.
  handle_ = h;
}

FolderLock::~FolderLock() {
  if (handle_ != nullptr) {
    // Must name the same range that was locked. The file itself stays for the next OPEN_ALWAYS.
    OVERLAPPED at{};
    ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &at);
    ::CloseHandle(static_cast<HANDLE>(handle_));
  }
}

}  // namespace orvane
