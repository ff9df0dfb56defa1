#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

// An archive as players download it (zip, 7z, rar, tar, plain or compressed), read
// whole into memory. It is outside input: every entry is checked before any of it is
// used, and nothing is written anywhere while it is read.
namespace orvane {

struct ArchiveLimits {
  std::uint64_t maxUnpacked = std::uint64_t{512} << 20;  // the bytes of every file together
  std::uint64_t maxRatio = 100;  // unpacked bytes per byte of the archive file...
  std::uint64_t ratioFreeBytes = std::uint64_t{16} << 20;  // ...once this much is unpacked
};

struct ArchiveFile {
  std::string name;  // its folders and name joined by "/", without "." components
  std::string bytes;
};

// Whether the file name is of an archive the program reads (".zip", ".7z", ".rar",
// ".tar", ".tar.gz", ".tgz", ...), letter case aside.
bool IsDownloadArchiveName(std::string_view name);

// The plain files of the archive, in archive order (folders are left out). Throws
// Error, saying why, when the archive is damaged or no archive; when it is encrypted
// (asking for it unpacked by hand); when an entry's name is absolute, names a drive or
// leads out with "..", when two entries have the same name; when it holds a link, a
// device or another entry that is not a file or a folder; and when it unpacks to more
// than the limits allow, whatever its entries state about their sizes.
std::vector<ArchiveFile> ReadDownloadArchive(const Path& archive, const ArchiveLimits& limits = {});

}  // namespace orvane
