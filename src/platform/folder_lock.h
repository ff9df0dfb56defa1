#pragma once

#include "platform/game_folder.h"

namespace orvane {

// One action at a time on a game folder: the install, the removal and the
// character sorter share the work area. The lock is an exclusive lock on the
// hidden file "\dlc\.orvane.lock", held for the object's lifetime. It also stops a
// second action of the same process and a second copy of the program. Every action
// takes it first, so it also refuses a game folder whose own folders are links
// (GameFolder::CheckOwnFolders) and a lock file that is a link.
class FolderLock {
 public:
  // Takes the lock without waiting. Throws Error, having changed nothing, when
  // another action holds it or the lock file cannot be opened.
  explicit FolderLock(const GameFolder& game);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // The text shown when the folder is busy.
  static constexpr const char* kBusyMessage =
      "Another operation is already running on this game folder.\r\n\r\n"
      "Please wait until it has finished, then try again.";

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace orvane
