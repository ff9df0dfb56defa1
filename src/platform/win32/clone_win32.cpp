/*
 * Replaces a file with a full copy of another by way of a temporary file beside the target, and
 * reads a file's size and last write time as a stamp.
 */
#include <random>
#include <string>

#include "platform/clone.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace orvane {

// A plain copy, flushed, then renamed over target (block cloning needs ReFS and an
// open of both files with rights a copy does not need; a copy is always sound).
void CloneFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  Path tmp = target;
  // Staying in the target's folder keeps the final rename on one volume, which it needs without
  // MOVEFILE_COPY_ALLOWED.
  tmp += ".orvane-" + std::to_string(rng() % 1000000000ULL) + ".tmp";
  // TRUE makes the copy fail when the temporary name is already taken, so no existing file is
  // overwritten.
  if (!::CopyFileW(ExtendedPath(source).c_str(), ExtendedPath(tmp).c_str(), TRUE)) {
    throw Error::OnPath("Cannot copy", source, SystemReason(::GetLastError()));
  }
  // Nothing is written through this handle; FlushFileBuffers needs write access.
  HANDLE h = ::CreateFileW(ExtendedPath(tmp).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool flushed = h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  if (!flushed || !::MoveFileExW(ExtendedPath(tmp).c_str(), ExtendedPath(target).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = ::GetLastError();
    ::DeleteFileW(ExtendedPath(tmp).c_str());
    throw Error::OnPath("Cannot write", target, SystemReason(err));
  }
}

std::optional<FileStamp> StampOf(const Path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(ExtendedPath(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  FileStamp stamp;
  // Widened before the shift, which would overflow a 32-bit DWORD: high 1 and low 5 give
  // 4294967301.
  stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // Kept in 100 ns units, unlike the nanoseconds of ListEntries.
  stamp.written = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  return stamp;
}

}  // namespace orvane
