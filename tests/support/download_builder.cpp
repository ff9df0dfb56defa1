#include "support/download_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

namespace orvane::test {
namespace {

void Check(struct archive* a, int result, const char* doing) {
  if (result < ARCHIVE_WARN) {
    const char* why = archive_error_string(a);
    throw std::runtime_error(std::string("libarchive ") + doing + ": " + (why ? why : "?"));
  }
}

}  // namespace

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
    Check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"), "encryption");
    Check(a, archive_write_set_passphrase(a, password.c_str()), "passphrase");
  }
  // Written in memory, then to the file the test's own way.
  std::string bytes(std::size_t{16} << 20, '\0');
  std::size_t used = 0;
  Check(a, archive_write_open_memory(a, bytes.data(), bytes.size(), &used), "open");
  for (const DownloadEntry& e : entries) {
    std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
        archive_entry_new(), &archive_entry_free);
    struct archive_entry* ae = entry.get();
    archive_entry_copy_pathname(ae, e.name.c_str());
    archive_entry_set_perm(ae, 0644);
    archive_entry_set_mtime(ae, 1700000000, 0);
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
      if (n != static_cast<la_ssize_t>(e.bytes.size())) Check(a, ARCHIVE_FATAL, "data");
    }
  }
  Check(a, archive_write_close(a), "close");
  bytes.resize(used);
  WriteBytes(path, bytes);
}

}  // namespace orvane::test
