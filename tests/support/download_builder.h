#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Archives as players download them, written with libarchive's own writer, for the
// tests of reading them. The names and kinds are written as given, hostile ones too.
namespace orvane::test {

enum class DownloadFormat { Zip, SevenZip, Tar, TarGz };

struct DownloadEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Device, Fifo };
  std::string name;
  std::string bytes;  // a link's target for Symlink and Hardlink
  Kind kind = Kind::File;
};

// Writes the entries to path in the format. A password encrypts every file (zip only,
// the traditional PKWARE encryption).
void WriteDownload(const std::filesystem::path& path, DownloadFormat format,
                   const std::vector<DownloadEntry>& entries, const std::string& password = "");

// A RAR 5 archive of the files (stored, not compressed), written byte by byte after
// the format's description: libarchive reads RAR but does not write it, and Debian
// has no RAR writer outside non-free.
std::string StoredRar(const std::vector<DownloadEntry>& files);

}  // namespace orvane::test
