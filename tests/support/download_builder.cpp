/*
 * Builds archive files for tests along two separate routes. WriteDownload drives libarchive's
 * writer into a memory buffer (format, options, open, a header and perhaps data per entry, close)
 * and then saves the used part of the buffer to disk. StoredRar instead joins hand-made blocks
 * from the small number, CRC and block helpers and returns the bytes without touching the disk. A
 * libarchive writer call that fails ends in a std::runtime_error, so a test does not go on with a
 * half-made archive.
 */
#include "support/download_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <zlib.h>

#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

namespace orvane::test {
namespace {

// libarchive's codes are 0 for success and negative for trouble, the worse the lower. A plain
// warning therefore passes, while ARCHIVE_FAILED and ARCHIVE_FATAL throw.
void Check(struct archive* a, int result, const char* doing) {
  if (result < ARCHIVE_WARN) {
    const char* why = archive_error_string(a);
    // The error string is null when the archive has recorded no message, and a std::string must
    // not be built from null.
    throw std::runtime_error(std::string("libarchive ") + doing + ": " + (why ? why : "?"));
  }
}

// RAR 5's variable-length numbers: seven bits a byte, the lowest first.
std::string Vint(std::uint64_t n) {
  std::string out;
  // The loop body runs once even for 0, which must still give one byte. The high bit marks that
  // more bytes follow: 300 leaves low bits 0x2C and a rest of 2, so it becomes AC 02.
  do {
    const auto low = static_cast<unsigned char>(n & 0x7F);
    n >>= 7;
    out += static_cast<char>(n ? low | 0x80 : low);
  } while (n);
  return out;
}

// Shifting, rather than copying memory, gives the same order on any host: 0x01020304 becomes 04 03
// 02 01.
std::string Le32(std::uint32_t n) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  return out;
}

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A block: CRC32, size, then type, flags and fields.
std::string Block(const std::string& typeFlagsAndFields) {
  // The size counts the bytes after itself, and the CRC covers the size too. The end block's
  // fields 05 00 00 become 03 05 00 00, and the CRC of those four bytes goes in front.
  const std::string sized = Vint(typeFlagsAndFields.size()) + typeFlagsAndFields;
  return Le32(Crc(sized)) + sized;
}

}  // namespace

std::string StoredRar(const std::vector<DownloadEntry>& files) {
  // The explicit length keeps the signature's final zero byte, at which a plain C string would
  // stop.
  std::string rar("Rar!\x1A\x07\x01\x00", 8);
  rar += Block(Vint(1) + Vint(0) + Vint(0));  // the main header, no flags
  for (const DownloadEntry& file : files) {
    const bool folder = file.kind == DownloadEntry::Kind::Folder;
    // A folder's bytes are ignored, so its sizes are 0. Any other kind is stored as a regular file
    // holding its bytes. The reference keeps the conditional's temporary alive for the rest of the
    // iteration.
    const std::string& data = folder ? std::string() : file.bytes;
    // Flag 0x0002 announces the data size field. The data comes after the block and is not counted
    // in the block's own size or CRC, so a reader needs this field to find the next block.
    std::string fields = Vint(2) + Vint(0x0002) + Vint(data.size());  // a file with data
    fields += Vint(0x0004 | (folder ? 0x0001 : 0));  // its data CRC32 given
    fields += Vint(data.size());                      // unpacked size
    fields += Vint(folder ? 040755 : 0100644);        // Unix mode
    fields += Le32(Crc(data));
    fields += Vint(0);  // compression: version 0, stored
    fields += Vint(1);  // made on Unix
    fields += Vint(file.name.size()) + file.name;
    rar += Block(fields) + data;
  }
  rar += Block(Vint(5) + Vint(0) + Vint(0));  // the end of the archive
  return rar;
}

void WriteDownload(const std::filesystem::path& path, DownloadFormat format,
                   const std::vector<DownloadEntry>& entries, const std::string& password) {
  std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                        &archive_write_free);
  struct archive* a = writer.get();
  switch (format) {
    case DownloadFormat::Zip:
      Check(a, archive_write_set_format_zip(a), "zip");
      break;
    case DownloadFormat::SevenZip:
      Check(a, archive_write_set_format_7zip(a), "7z");
      break;
    case DownloadFormat::Tar:
      Check(a, archive_write_set_format_pax_restricted(a), "tar");
      break;
    case DownloadFormat::TarGz:
      Check(a, archive_write_set_format_pax_restricted(a), "tar");
      Check(a, archive_write_add_filter_gzip(a), "gzip");
      break;
  }
  if (!password.empty()) {
    // The "zip:" option is addressed to the format's writer, so the format must already be chosen,
    // and both settings must be made before the archive is opened.
    Check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"), "encryption");
    Check(a, archive_write_set_passphrase(a, password.c_str()), "passphrase");
  }
  // Written in memory, then to the file the test's own way.
  std::string bytes(std::size_t{16} << 20, '\0');
  // libarchive updates this count as it writes, so it is final only after the close. The buffer is
  // fixed at 16 MiB and must not be resized before then; a larger archive fails with an exception.
  std::size_t used = 0;
  Check(a, archive_write_open_memory(a, bytes.data(), bytes.size(), &used), "open");
  for (const DownloadEntry& e : entries) {
    std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
        archive_entry_new(), &archive_entry_free);
    struct archive_entry* ae = entry.get();
    archive_entry_copy_pathname(ae, e.name.c_str());
    archive_entry_set_perm(ae, 0644);
    // A fixed time keeps the entries' timestamps independent of the clock.
    archive_entry_set_mtime(ae, 1700000000, 0);
    // Only File entries carry a size and data; links, folders and special files consist of their
    // header alone.
    bool data = false;
    switch (e.kind) {
      case DownloadEntry::Kind::File:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_size(ae, static_cast<la_int64_t>(e.bytes.size()));
        data = true;
        break;
      case DownloadEntry::Kind::Folder:
        archive_entry_set_filetype(ae, AE_IFDIR);
        archive_entry_set_perm(ae, 0755);
        break;
      case DownloadEntry::Kind::Symlink:
        archive_entry_set_filetype(ae, AE_IFLNK);
        archive_entry_copy_symlink(ae, e.bytes.c_str());
        break;
      case DownloadEntry::Kind::Hardlink:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_copy_hardlink(ae, e.bytes.c_str());
        break;
      case DownloadEntry::Kind::Device:
        archive_entry_set_filetype(ae, AE_IFCHR);
        archive_entry_set_rdevmajor(ae, 1);
        archive_entry_set_rdevminor(ae, 3);
        break;
      case DownloadEntry::Kind::Fifo:
        archive_entry_set_filetype(ae, AE_IFIFO);
        break;
    }
    Check(a, archive_write_header(a, ae), "header");
    if (data && !e.bytes.empty()) {
      const la_ssize_t n = archive_write_data(a, e.bytes.data(), e.bytes.size());
      // A short count and a negative error code both differ from the size, and either is reported
      // as fatal.
      if (n != static_cast<la_ssize_t>(e.bytes.size())) Check(a, ARCHIVE_FATAL, "data");
    }
  }
  // Closing writes what the format keeps for the end, such as the zip directory, so it must come
  // before the buffer is cut to the used size.
  Check(a, archive_write_close(a), "close");
  bytes.resize(used);
  WriteBytes(path, bytes);
}

}  // namespace orvane::test
