// libFuzzer target for reading downloaded archives (zip, 7z, rar, tar and the
// compressed tars). The input is written as an archive file; reading it may fail
// only with orvane::Error, and what it gives must be names that stay inside and no
// more bytes than the limits allow.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "download/download_archive.h"
#include "fuzz_support.h"
#include "platform/error.h"

namespace {

using orvane::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder folder("download");
  static const orvane::Path file = folder.path() / "fuzz.zip";
  orvane::WriteFile(file, orvane::fuzz::Bytes(data, size));
  orvane::ArchiveLimits limits;
  limits.maxUnpacked = std::uint64_t{4} << 20;
  limits.ratioFreeBytes = std::uint64_t{1} << 20;
  try {
    std::uint64_t total = 0;
    for (const orvane::ArchiveFile& entry : orvane::ReadDownloadArchive(file, limits)) {
      const std::string& name = entry.name;
      Check(!name.empty() && name.front() != '/' && name.back() != '/');
      Check(name.find('\\') == std::string::npos && name.find(':') == std::string::npos);
      Check(name.find('\0') == std::string::npos);
      Check(("/" + name + "/").find("/../") == std::string::npos);
      Check(("/" + name + "/").find("/./") == std::string::npos);
      Check(name.find("//") == std::string::npos);
      total += entry.bytes.size();
    }
    Check(total <= limits.maxUnpacked);
  } catch (const orvane::Error&) {
  }
  return 0;
}
