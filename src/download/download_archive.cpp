/*
 * Reads a downloaded archive whole into memory with libarchive and hands back its plain files. The
 * main loop takes one entry at a time: its name is checked and rewritten with "/", links and
 * devices are refused, and its bytes are counted against the limits as they come. ArchiveCheck
 * words the refusals, each of which throws, so one bad entry means no files at all.
 */
#include "download/download_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <set>

#include "base/text.h"
#include "platform/error.h"

namespace orvane {
namespace {

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::string Mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Holds the archive's path as text for the messages. Its refusing methods throw and are marked
// noreturn, so a caller needs no branch for what follows.
class ArchiveCheck {
 public:
  explicit ArchiveCheck(const Path& archive) : shown_(PathToBytes(archive)) {}

  [[noreturn]] void Refuse(const std::string& why) const {
    throw Error("The archive \"" + shown_ + "\" was not read: " + why);
  }
  [[noreturn]] void RefuseEntry(const std::string& name, const std::string& why) const {
    Refuse("its entry \"" + name + "\" " + why + ".");
  }
  [[noreturn]] void Encrypted(const std::string& name) const {
    throw Error("The archive \"" + shown_ + "\" is encrypted" +
                (name.empty() ? std::string() : " (its entry \"" + name + "\")") +
                ". Unpack it by hand with its password, then add the folder it gave.");
  }
  [[noreturn]] void Damaged(struct archive* reader) const {
    const char* reason = archive_error_string(reader);
    throw Error("The archive \"" + shown_ + "\" is damaged, or is no archive the program reads" +
                (reason ? std::string(": ") + reason : std::string()) + ".");
  }

 private:
  std::string shown_;
};

bool IsDriveLetter(std::string_view component) {
  return component.size() >= 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') ||
          (component[0] >= 'a' && component[0] <= 'z'));
}

// The entry's name as folders and a name joined by "/", or the reason it is refused.
std::string CleanName(const ArchiveCheck& check, const std::string& raw) {
  if (raw.empty()) check.RefuseEntry(raw, "has no name");
  if (raw.front() == '/' || raw.front() == '\\') check.RefuseEntry(raw, "is an absolute name");
  std::string clean;
  std::string component;
  // Ends one component: ".." is refused, empty ones and "." are dropped. "a\./b//c.txt" comes out
  // as "a/b/c.txt".
  auto take = [&] {
    if (component == "..") check.RefuseEntry(raw, "leads out of the archive with \"..\"");
    if (IsDriveLetter(component) || component.find(':') != std::string::npos) {
      check.RefuseEntry(raw, "names a drive or a stream (\":\")");
    }
    if (!component.empty() && component != ".") {
      if (!clean.empty()) clean += '/';
      clean += component;
    }
    component.clear();
  };
  for (const char c : raw) {
    // The backslash separates too, or "..\x" would pass as a single name.
    if (c == '/' || c == '\\') {
      take();
    } else if (c == '\0') {
      check.RefuseEntry(raw, "has a name with a zero byte");
    } else {
      component += c;
    }
  }
  // The last component has no separator after it. The result may be empty, as for "./", which the
  // caller allows for a folder only.
  take();
  return clean;
}

}  // namespace

bool IsDownloadArchiveName(std::string_view name) {
  static constexpr std::string_view kEndings[] = {
      ".zip", ".7z", ".rar", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz"};
  const std::string lower = LowerAscii(name);
  for (const std::string_view ending : kEndings) {
    if (lower.size() > ending.size() && lower.ends_with(ending)) return true;
  }
  return false;
}

std::vector<ArchiveFile> ReadDownloadArchive(const Path& archive, const ArchiveLimits& limits) {
  const ArchiveCheck check(archive);
  if (!FileExists(archive)) {
    throw Error("There is no archive at \"" + PathToBytes(archive) + "\".");
  }
  // Read whole, through the platform's file calls: the archive is no larger than what
  // it may unpack to.
  if (FileLength(archive) > limits.maxUnpacked) {
    check.Refuse("it is larger than " + Mib(limits.maxUnpacked) + ".");
  }
  // libarchive reads from this string without copying it, so it is declared before the reader and
  // outlives it.
  const std::string packed = ReadFile(archive);

  Reader reader(archive_read_new(), &archive_read_free);
  if (!reader) throw Error("Out of memory reading \"" + PathToBytes(archive) + "\".");
  struct archive* a = reader.get();
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_tar(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  if (archive_read_open_memory(a, packed.data(), packed.size()) != ARCHIVE_OK) check.Damaged(a);

  // With the default limits a 1 MiB archive may unpack to 100 MiB, and a 10 KiB one to 16 MiB,
  // since 100 times its size is less. An empty file counts as one byte.
  const std::uint64_t ratioCap = std::max<std::uint64_t>(
      limits.ratioFreeBytes, limits.maxRatio * std::max<std::uint64_t>(packed.size(), 1));
  std::vector<ArchiveFile> files;
  std::set<std::string> seen;  // names, letter case aside
  std::uint64_t unpacked = 0;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    // A warning lets the entry through. A header that cannot be read may itself be encrypted, and
    // then there is no entry name to give.
    if (r < ARCHIVE_WARN) {
      if (archive_read_has_encrypted_entries(a) > 0) check.Encrypted("");
      check.Damaged(a);
    }
    // The first call can give null for a name the current locale cannot express. With neither form
    // the name is empty and CleanName refuses it.
    const char* rawName = archive_entry_pathname(entry);
    if (!rawName) rawName = archive_entry_pathname_utf8(entry);
    const std::string raw = rawName ? rawName : "";
    if (archive_entry_is_encrypted(entry)) check.Encrypted(raw);
    const std::string name = CleanName(check, raw);
    // Asked apart from the file type, because a hard link may carry the type of a regular file.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
      check.RefuseEntry(raw, "is a link");
    }
    const auto type = archive_entry_filetype(entry);
    // Folders are left out only after CleanName, so a folder name that leads out also refuses the
    // archive.
    if (type == AE_IFDIR) continue;
    if (type == AE_IFLNK) check.RefuseEntry(raw, "is a link");
    if (type != AE_IFREG) check.RefuseEntry(raw, "is a device or another entry that is no file");
    if (name.empty()) check.RefuseEntry(raw, "has no name");
    if (!seen.insert(LowerAscii(name)).second) {
      check.RefuseEntry(raw, "is there twice (letter case aside)");
    }

    ArchiveFile file{name, {}};
    for (;;) {
      const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        if (archive_entry_is_data_encrypted(entry)) check.Encrypted(raw);
        check.Damaged(a);
      }
      // Counted over all entries and checked before the bytes are kept, so the files held stay
      // within both limits.
      unpacked += static_cast<std::uint64_t>(n);
      if (unpacked > limits.maxUnpacked) {
        check.Refuse("it unpacks to more than " + Mib(limits.maxUnpacked) + ".");
      }
      if (unpacked > ratioCap) {
        check.Refuse("it unpacks to more than " + std::to_string(limits.maxRatio) +
                     " times its own size, as only a damaged or hostile archive does.");
      }
      file.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace orvane
