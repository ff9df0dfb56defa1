#pragma once

#include <cstdint>
#include <optional>

#include "platform/fs.h"

namespace orvane {

// Makes target (replacing it) a flushed copy of source that shares nothing a later
// write to source could change: a copy-on-write clone where the file system offers
// one (FICLONE on Linux), else a plain copy; never a hard link, since an updater that
// writes a game file in place would change a linked copy too.
void CloneFileTo(const Path& source, const Path& target);

// What a quick check compares before it reads a file: its length and the time it was
// last written (in the system's own units). nullopt when there is no such file.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t written = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const Path& path);

}  // namespace orvane
