#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "archive/archive_cycle.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace orvane::test {

// Every regular file directly in folder (hidden ones too), by name as bytes
// (path::string() would give UTF-8 on Windows, not the code page's bytes).
inline std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) files[PathToBytes(e.path().filename())] = ReadBytes(e.path());
  }
  return files;
}

// Everything under root, links not followed: relative path -> "file:" and the bytes,
// "folder", or "link:" and what it names. Equal snapshots mean nothing changed.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    const fs::file_status status = fs::symlink_status(it->path());
    if (fs::is_symlink(status)) {
      all[name] = "link:" + fs::read_symlink(it->path()).generic_string();
    } else if (fs::is_directory(status)) {
      all[name] = "folder";
    } else {
      all[name] = "file:" + ReadBytes(it->path());
    }
  }
  return all;
}

// A zlib stream of `bytes` zero bytes, under a two-hundredth of their size, made
// without holding them: one compressed MiB, flushed so that it stands alone, is
// repeated (level 1: it inflates faster than level 9's copies of one byte). Without
// finish the stream stops short of its end, as a cut file would.
inline std::string ZeroStream(std::uint64_t bytes, bool finish) {
  auto rawZeros = [](std::size_t n) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(n, '\0');
    std::string out(deflateBound(&z, static_cast<uLong>(n)) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
  };
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  std::string stream = "\x78\x01";
  const std::string block = rawZeros(kMiB);
  stream.reserve(static_cast<std::size_t>(bytes / kMiB) * block.size() + 64);
  for (std::uint64_t i = 0; i < bytes / kMiB; ++i) stream += block;
  if (bytes % kMiB != 0) stream += rawZeros(static_cast<std::size_t>(bytes % kMiB));
  if (!finish) return stream;
  stream += std::string("\x03\x00", 2);  // the last block, empty
  const std::uint32_t adler = static_cast<std::uint32_t>(bytes % 65521) << 16 | 1;  // of zeros
  for (int shift = 24; shift >= 0; shift -= 8) stream += static_cast<char>(adler >> shift);
  return stream;
}

// A game folder with "dlc" and "config" and its archive cycle.
class WorkAreaFixture {
 public:
  WorkAreaFixture() : cycle(GameFolder(dir.path())) {
    std::filesystem::create_directories(dir.path() / "dlc");
    std::filesystem::create_directories(dir.path() / "config");
  }
  std::filesystem::path Root() const { return dir.path(); }
  std::filesystem::path Work() const { return dir.path() / "dlc" / "temp"; }

  TempDir dir;
  ArchiveCycle cycle;
};

}  // namespace orvane::test
