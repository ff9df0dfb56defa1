#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/error.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/own_folders.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace orvane {

std::string SystemReason(DWORD err) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(err);
  return reason;
}

namespace {

// Large transfers go in slices that fit a DWORD.
constexpr std::size_t kSlice = std::size_t{1} << 30;

[[noreturn]] void Fail(const std::string& what, const Path& path, DWORD err = ::GetLastError()) {
  throw Error::OnPath(what, path, SystemReason(err));
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) ::CloseHandle(h_);
  }
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      if (valid()) ::CloseHandle(h_);
      h_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

// Every path reaches the system in its extended form, so a game folder deep in a
// library folder works past MAX_PATH.
std::wstring Wide(const Path& path) { return ExtendedPath(path); }

DWORD Attributes(const Path& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

// What a file written piece by piece gathers before each write.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 18;

void WriteAll(HANDLE h, std::string_view bytes, const Path& path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min(left, kSlice));
    DWORD done = 0;
    if (!::WriteFile(h, p, chunk, &done, nullptr)) Fail("Cannot write", path);
    if (done == 0) throw Error::OnPath("Cannot write", path, "nothing was written");
    p += done;
    left -= done;
  }
}

void CloseChecked(Handle& h, const Path& path) {
  if (!::CloseHandle(h.release())) Fail("Cannot write", path);
}

// A reparse point that names something else (a symbolic link, a junction). Wine
// reports a Unix symbolic link as a reparse point without a tag.
bool IsLinkEntry(const WIN32_FIND_DATAW& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0);
}

// Whether a found entry with attributes a (INVALID_FILE_ATTRIBUTES when none) is a
// link; the tag is looked up only for a reparse point.
bool IsLinkWith(const Path& path, DWORD a) {
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW(Wide(path).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return IsLinkEntry(data);
}

// Whether the entry at path is a link, seen without following it.
bool IsLinkName(const Path& path) { return IsLinkWith(path, Attributes(path)); }

// Where an operation on a path takes place. Inside the program's own folders, every
// folder from the own folder down to the path's folder (and the path itself when it
// is the folder worked on) is checked to be no link and held open without
// FILE_SHARE_DELETE, so that none can be renamed, removed or swapped for a link until
// the operation is done; the last name is never followed either.
struct Place {
  std::vector<Handle> held;
  bool own = false;
  DWORD missing = 0;  // the error when a folder on the way cannot be opened
};

// What a Place does with the folders on the way: a change holds them; a question
// (is there a file, is it a link) only checks them.
enum class Hold { Folders, None };

Place Locate(const Path& path, bool holdLast = false, Hold hold = Hold::Folders) {
  Place place;
  const auto own = FindOwnPath(path);
  if (!own) return place;
  place.own = true;
  const std::size_t count = own->names.size() - (holdLast ? 0 : 1);
  for (std::size_t i = 1; i <= count; ++i) {
    const Path folder = JoinNames(*own, i);
    Handle h(INVALID_HANDLE_VALUE);
    DWORD err = 0;
    if (hold == Hold::Folders) {
      // Listing access: a handle with attribute access alone would share nothing away.
      h = Handle(::CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr));
      if (!h.valid()) err = ::GetLastError();
    }
    // Once held, the name is that of what the handle holds, a link or a folder.
    const DWORD a = Attributes(folder);
    if (a == INVALID_FILE_ATTRIBUTES && err == 0) err = ::GetLastError();
    if (IsLinkWith(folder, a)) throw LinkRefusal(folder, true);
    if (err != 0 || a == INVALID_FILE_ATTRIBUTES) {
      place.missing = err != 0 ? err : ERROR_PATH_NOT_FOUND;
      return place;
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      place.missing = ERROR_PATH_NOT_FOUND;
      return place;
    }
    if (h.valid()) place.held.push_back(std::move(h));
  }
  return place;
}

// Refuses a file opened at path in the program's own folders that is a link itself.
void RefuseOpenedLink(const Place& place, HANDLE h, const Path& path) {
  if (!place.own) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool reparse = ::GetFileInformationByHandle(h, &info) != FALSE &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (reparse || IsLinkName(path)) throw LinkRefusal(path, false);
}

DWORD OpenFlags(const Place& place) {
  return FILE_ATTRIBUTE_NORMAL | (place.own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
}

bool IsOwnLink(const Place& place, const Path& path) {
  return place.own && place.missing == 0 && IsLinkName(path);
}

Handle OpenForReading(const Path& path, const std::string& what) {
  const Place place = Locate(path);
  if (place.missing != 0) Fail(what, path, place.missing);
  Handle h(::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, OpenFlags(place), nullptr));
  if (!h.valid()) {
    const DWORD err = ::GetLastError();
    if (IsOwnLink(place, path)) throw LinkRefusal(path, false);
    if (FolderExists(path)) throw Error::OnPath(what, path, "not a file");
    Fail(what, path, err);
  }
  RefuseOpenedLink(place, h.get(), path);
  return h;
}

// Opens path for writing, creating it when missing, and cuts it when asked.
Handle OpenForWriting(const Place& place, const Path& path, DWORD access, DWORD share,
                      const std::string& what, bool* created = nullptr) {
  if (place.missing != 0) Fail(what, path, place.missing);
  Handle h(::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_ALWAYS, OpenFlags(place),
                         nullptr));
  if (!h.valid()) {
    const DWORD err = ::GetLastError();
    if (IsOwnLink(place, path)) throw LinkRefusal(path, false);
    if (FolderExists(path)) throw Error::OnPath(what, path, "not a file");
    Fail(what, path, err);
  }
  if (created != nullptr) *created = ::GetLastError() != ERROR_ALREADY_EXISTS;
  RefuseOpenedLink(place, h.get(), path);
  return h;
}

void FlushHandle(HANDLE h, const Path& path) {
  fault::FlushPoint(path);
  if (!::FlushFileBuffers(h)) Fail("Cannot flush", path);
  fault::Flushed(path, false);
}

// The folder of path; "." for a name without one.
Path FolderOf(const Path& path) {
  Path folder = path.parent_path();
  return folder.empty() ? Path(".") : folder;
}

// The folder flushes a change owes, made now or with its group's.
void EntryChanged(const Path& path) {
  GroupedFlushes::Changed(FolderOf(path), GroupedFlushes::Round::Late);
}
void EntryArrived(const Path& path) {
  GroupedFlushes::Changed(FolderOf(path), GroupedFlushes::Round::First);
}

std::uint64_t RandomNumber() {
  static thread_local std::mt19937_64 rng{
      std::random_device{}() ^ (std::uint64_t{::GetCurrentProcessId()} << 32) ^ ::GetTickCount64()};
  return rng() % 1000000000ULL;
}

// Writes bytes to a new file beside target, flushed to the disk, and returns its path.
Path WriteBeside(const Path& target, std::string_view bytes) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    Path tmp = target;
    tmp += ".orvane-" + std::to_string(RandomNumber()) + ".tmp";
    Handle h(::CreateFileW(Wide(tmp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
      Fail("Cannot write", target, err);  // the file beside it is the program's own
    }
    fault::Created(tmp, false);
    try {
      WriteAll(h.get(), bytes, tmp);
      FlushHandle(h.get(), tmp);
      CloseChecked(h, tmp);
    } catch (const Error&) {  // a crash point leaves it, as a kill would
      if (h.valid()) ::CloseHandle(h.release());
      ::DeleteFileW(Wide(tmp).c_str());
      throw;
    }
    return tmp;
  }
  throw Error::OnPath("Cannot create a file beside", target, "too many attempts");
}

std::wstring Widen(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), n);
  return wide;
}

// Whether the system's code page has a form of its own for every character of wide.
bool CodePageSpells(const std::wstring& wide) {
  if (::GetACP() == CP_UTF8) return true;
  BOOL usedDefault = FALSE;
  const int n =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &usedDefault);
  return n > 0 && usedDefault == FALSE;
}

// Names are bytes of the system's code page. A name it cannot spell (a Japanese name
// under Windows-1252) is kept as UTF-8 instead, which no name of the code page reads
// as: UTF-8 that decodes to a character outside the code page.
std::wstring WideName(std::string_view bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && ::GetACP() != CP_UTF8) {
    std::wstring utf8 = Widen(bytes, CP_UTF8);
    if (!utf8.empty() && !CodePageSpells(utf8)) return utf8;
  }
  return Widen(bytes, CP_ACP);
}

std::string NarrowIn(const std::wstring& wide, UINT codePage, bool* lossy);

// The 8-bit form of a wide name, which WideName turns back into it; *lossy tells
// whether there is none.
std::string Narrow(const std::wstring& wide, bool* lossy) {
  bool inCodePage = false;
  std::string name = NarrowIn(wide, CP_ACP, &inCodePage);
  if (!inCodePage && WideName(name) == wide) {
    if (lossy != nullptr) *lossy = false;
    return name;
  }
  bool inUtf8 = false;
  std::string utf8 = NarrowIn(wide, CP_UTF8, &inUtf8);
  if (!inUtf8 && WideName(utf8) == wide) {
    if (lossy != nullptr) *lossy = false;
    return utf8;
  }
  // Rare: a name of the code page whose bytes read as such UTF-8 ("å£°"), or one
  // with a lone surrogate.
  if (lossy != nullptr) *lossy = true;
  return name;
}

std::string NarrowIn(const std::wstring& wide, UINT codePage, bool* lossy) {
  if (lossy != nullptr) *lossy = false;
  if (wide.empty()) return {};
  // No best-fit mapping: a character without its own form becomes "?", never a
  // look-alike such as a separator. A UTF-8 code page takes neither the flag nor
  // the default-character report.
  const bool utf8 = codePage == CP_UTF8 || ::GetACP() == CP_UTF8;
  const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  const int size = static_cast<int>(wide.size());
  const int n =
      ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n <= 0 || ::WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), n, nullptr,
                                      utf8 ? nullptr : &usedDefault) != n) {
    if (lossy != nullptr) *lossy = true;
    return {};
  }
  if (lossy != nullptr) *lossy = usedDefault != FALSE;
  return out;
}

// Calls take(data) for each entry of folder but "." and "..".
template <typename Take>
void FindEach(const Path& folder, Take take) {
  const Place place = Locate(folder, true);
  if (place.missing != 0) Fail("Cannot list folder", folder, place.missing);
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW(Wide(folder / L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND && FolderExists(folder)) return;  // a drive's empty root
    Fail("Cannot list folder", folder, err);
  }
  struct Close {
    HANDLE h;
    ~Close() { ::FindClose(h); }
  } close{find};
  for (;;) {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") take(data);
    if (!::FindNextFileW(find, &data)) break;
  }
  const DWORD err = ::GetLastError();
  // A short list would make the packer leave members out of the game's archive.
  if (err != ERROR_NO_MORE_FILES) Fail("Cannot list folder", folder, err);
}

// The 8-bit name of a found entry. A name that has no 8-bit form (see Narrow) gives
// its short name, which still reaches the same file; *lossy tells whether the result
// is exact.
std::string EntryName(const WIN32_FIND_DATAW& data, bool* lossy) {
  std::string name = Narrow(data.cFileName, lossy);
  if (*lossy && data.cAlternateFileName[0] != L'\0') name = Narrow(data.cAlternateFileName, lossy);
  return name;
}

}  // namespace

namespace {

// The attributes of the entry at path; INVALID_FILE_ATTRIBUTES also for a link in the
// program's own folders, which is no file or folder of theirs.
DWORD EntryAttributes(const Path& path) {
  const Place place = Locate(path, false, Hold::None);
  if (place.missing != 0) return INVALID_FILE_ATTRIBUTES;
  const DWORD a = Attributes(path);
  if (a != INVALID_FILE_ATTRIBUTES && place.own && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsLinkName(path)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  return a;
}

}  // namespace

bool FileExists(const Path& path) {
  const DWORD a = EntryAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const Path& path) {
  const DWORD a = EntryAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t FileLength(const Path& path) {
  const Place place = Locate(path, false, Hold::None);
  if (place.missing != 0) Fail("Cannot read", path, place.missing);
  if (IsOwnLink(place, path)) throw LinkRefusal(path, false);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    Fail("Cannot read", path);
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw Error::OnPath("Cannot read", path, "not a file");
  }
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::string ReadFile(const Path& path) {
  Handle h = OpenForReading(path, "Cannot read");
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h.get(), &size)) Fail("Cannot read", path);
  std::string out;
  out.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() + 65536);
    const DWORD want = static_cast<DWORD>(std::min(out.size() - got, kSlice));
    DWORD n = 0;
    if (!::ReadFile(h.get(), out.data() + got, want, &n, nullptr)) Fail("Cannot read", path);
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

void WriteFile(const Path& path, std::string_view bytes) {
  fault::Point(path);
  // OPEN_ALWAYS and then cutting the file: CREATE_ALWAYS refuses hidden or system files.
  const Place place = Locate(path);
  bool created = false;
  Handle h = OpenForWriting(place, path, GENERIC_WRITE, FILE_SHARE_READ, "Cannot write", &created);
  if (created) fault::Created(path, false);
  if (!::SetEndOfFile(h.get())) Fail("Cannot write", path);
  WriteAll(h.get(), bytes, path);
  CloseChecked(h, path);
}

void AppendToFile(const Path& path, std::string_view bytes) {
  fault::Point(path);
  const Place place = Locate(path);
  bool created = false;
  Handle h = OpenForWriting(place, path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            "Cannot write", &created);
  if (created) fault::Created(path, false);
  WriteAll(h.get(), bytes, path);
  CloseChecked(h, path);
}

void WriteFileAtomically(const Path& path, std::string_view bytes) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot replace", path, place.missing);
  if (IsOwnLink(place, path)) throw LinkRefusal(path, false);
  if (FolderExists(path)) throw Error::OnPath("Cannot replace", path, "not a file");
  const Path tmp = WriteBeside(path, bytes);
  if (!::MoveFileExW(Wide(tmp).c_str(), Wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = ::GetLastError();
    ::DeleteFileW(Wide(tmp).c_str());
    Fail("Cannot replace", path, err);
  }
  EntryChanged(path);
}


void WriteFileFlushed(const Path& path, const std::function<void(const ByteSink&)>& write) {
  fault::Point(path);
  const Place place = Locate(path);
  bool created = false;
  Handle h = OpenForWriting(place, path, GENERIC_WRITE, FILE_SHARE_READ, "Cannot write", &created);
  const bool existed = !created;
  if (!existed) fault::Created(path, false);
  if (!::SetEndOfFile(h.get())) Fail("Cannot write", path);
  std::string buffer;
  buffer.reserve(kWriteBuffer);
  write([&](std::string_view bytes) {
    if (buffer.size() + bytes.size() > kWriteBuffer) {
      WriteAll(h.get(), buffer, path);
      buffer.clear();
    }
    if (bytes.size() >= kWriteBuffer) {
      WriteAll(h.get(), bytes, path);
    } else {
      buffer += bytes;
    }
  });
  WriteAll(h.get(), buffer, path);
  FlushHandle(h.get(), path);
  CloseChecked(h, path);
  if (!existed) EntryChanged(path);
}

void FlushFile(const Path& path) {
  Handle h(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) Fail("Cannot flush", path);
  FlushHandle(h.get(), path);
}

void FlushFolder(const Path& folder) {
  fault::FlushPoint(folder);
  // A folder opened for writing flushes its entries where the file system can (NTFS);
  // where it cannot, the moves' write-through is what there is.
  Handle h(::CreateFileW(Wide(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const DWORD err = h.valid() && ::FlushFileBuffers(h.get()) ? ERROR_SUCCESS : ::GetLastError();
  if (err != ERROR_SUCCESS && err != ERROR_ACCESS_DENIED && err != ERROR_INVALID_FUNCTION &&
      err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_HANDLE) {
    Fail("Cannot flush folder", folder, err);
  }
  fault::Flushed(folder, true);
}

std::optional<FileKey> FileKeyOf(const Path& path) {
  Handle h(::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return FileKey{info.dwVolumeSerialNumber,
                 (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

namespace {

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// A copy through handles opened without following a link in the program's own folders
// (CopyFileW follows a link at either end).
void CopyThroughHandles(const Path& source, const Path& target) {
  Handle in = OpenForReading(source, "Cannot copy");
  const Place to = Locate(target);
  Handle out = OpenForWriting(to, target, GENERIC_WRITE, FILE_SHARE_READ, "Cannot copy to");
  // Cutting the target empties it: copying a file onto itself would lose it.
  if (SameFile(in.get(), out.get())) {
    throw Error::OnPath("Cannot copy", source, "source and target are the same file");
  }
  if (!::SetEndOfFile(out.get())) Fail("Cannot copy to", target);
  std::string buffer(std::size_t{1} << 20, '\0');
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      Fail("Cannot copy", source);
    }
    if (n == 0) break;
    WriteAll(out.get(), std::string_view(buffer.data(), n), target);
  }
  CloseChecked(out, target);
}

}  // namespace

void CopyFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  if (FolderExists(source)) throw Error::OnPath("Cannot copy", source, "not a file");
  const bool existed = FileExists(target);
  if (FindOwnPath(source) || FindOwnPath(target)) {
    CopyThroughHandles(source, target);
  } else if (!::CopyFileW(Wide(source).c_str(), Wide(target).c_str(), FALSE)) {
    const DWORD err = ::GetLastError();
    if (!FileExists(source)) Fail("Cannot copy", source, err);
    Fail("Cannot copy to", target, err);
  }
  if (!existed) fault::Created(target, false);
  FlushFile(target);
  if (!existed) EntryChanged(target);
}

void MoveFileTo(const Path& source, const Path& target) {
  fault::Point(target);
  const Place from = Locate(source);
  if (IsOwnLink(from, source)) throw LinkRefusal(source, false);
  if (!FileExists(source)) Fail("Cannot move", source, ERROR_FILE_NOT_FOUND);
  const Place to = Locate(target);
  if (to.missing != 0) Fail("Cannot move to", target, to.missing);
  if (IsOwnLink(to, target)) throw LinkRefusal(target, false);
  if (!::MoveFileExW(Wide(source).c_str(), Wide(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = ::GetLastError();
    throw Error("Cannot move \"" + PathToBytes(source) + "\" to \"" + PathToBytes(target) +
                "\": " + SystemReason(err));
  }
  EntryArrived(target);
  if (FolderOf(source) != FolderOf(target)) EntryChanged(source);
}

void RemoveFile(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot delete", path, place.missing);
  if (!::DeleteFileW(Wide(path).c_str())) Fail("Cannot delete", path);
  EntryChanged(path);
}

bool LinkFile(const Path& existing, const Path& link) {
  fault::Point(link);
  const Place from = Locate(existing);
  if (from.missing != 0) Fail("Cannot link to", existing, from.missing);
  if (IsOwnLink(from, existing)) throw LinkRefusal(existing, false);
  const Place to = Locate(link);
  if (to.missing != 0) Fail("Cannot link to", link, to.missing);
  if (::CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr)) {
    EntryChanged(link);
    return true;
  }
  const DWORD err = ::GetLastError();
  if (err == ERROR_NOT_SAME_DEVICE || err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED ||
      err == ERROR_TOO_MANY_LINKS) {
    return false;
  }
  Fail("Cannot link to", link, err);
}

void MakeFolder(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot create folder", path, place.missing);
  if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) {
    fault::Created(path, true);
    EntryArrived(path);
    return;
  }
  const DWORD err = ::GetLastError();
  if (err == ERROR_ALREADY_EXISTS && IsOwnLink(place, path)) throw LinkRefusal(path, true);
  if (err == ERROR_ALREADY_EXISTS && FolderExists(path)) return;
  Fail("Cannot create folder", path, err);
}

void MakeHiddenFolder(const Path& path) {
  MakeFolder(path);
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) Fail("Cannot create folder", path, ::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) return;
  if (!::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
    Fail("Cannot hide folder", path, ::GetLastError());
  }
}

bool RemoveFolder(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0) Fail("Cannot remove folder", path, place.missing);
  if (::RemoveDirectoryW(Wide(path).c_str())) {
    EntryChanged(path);
    return true;
  }
  const DWORD err = ::GetLastError();
  if (err == ERROR_DIR_NOT_EMPTY) return false;
  Fail("Cannot remove folder", path, err);
}

std::vector<std::string> ListFiles(const Path& folder) {
  constexpr DWORD kSkip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  std::vector<std::string> names;
  FindEach(folder, [&](const WIN32_FIND_DATAW& data) {
    if ((data.dwFileAttributes & kSkip) != 0) return;
    bool lossy = false;
    std::string name = EntryName(data, &lossy);
    if (!name.empty()) names.push_back(std::move(name));
  });
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  return names;
}

std::vector<FolderEntry> ListEntries(const Path& folder) {
  std::vector<FolderEntry> entries;
  FindEach(folder, [&](const WIN32_FIND_DATAW& data) {
    bool lossy = false;
    std::string name = EntryName(data, &lossy);
    // Every entry counts here: one that cannot be named could not be packed or cleared.
    if (lossy || name.empty()) {
      throw Error::OnPath("Cannot list folder", folder,
                          "a name has no form in the system's code page");
    }
    const EntryKind kind = IsLinkEntry(data)                                    ? EntryKind::Link
                           : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder
                                                                                : EntryKind::File;
    const std::uint64_t size =
        static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    const std::uint64_t written =
        static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
        data.ftLastWriteTime.dwLowDateTime;
    entries.push_back({std::move(name), kind, size, written * 100});  // from 100 ns units
  });
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
  return entries;
}

std::optional<Path> StoredName(const Path& path) {
  const Place place = Locate(path, false, Hold::None);
  if (place.missing != 0) return std::nullopt;
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW(Wide(path).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  return path.parent_path() / data.cFileName;
}

bool IsLink(const Path& path) {
  const Place place = Locate(path, false, Hold::None);
  return place.missing == 0 && IsLinkName(path);
}

void RemoveLink(const Path& path) {
  fault::Point(path);
  const Place place = Locate(path);
  if (place.missing != 0 || !IsLinkName(path))
    throw Error::OnPath("Cannot delete the link", path, "it is no link");
  // A link to a folder is itself a folder entry; removing it leaves the target alone.
  if ((Attributes(path) & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      ::RemoveDirectoryW(Wide(path).c_str())) {
    EntryChanged(path);
    return;
  }
  if (!::DeleteFileW(Wide(path).c_str())) Fail("Cannot delete the link", path);
  EntryChanged(path);
}

bool CanWriteFolder(const Path& folder) {
  if (!FolderExists(folder)) return false;
  const Place place = Locate(folder, true);
  if (place.missing != 0) return false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const Path probe = folder / (".orvane-probe-" + std::to_string(RandomNumber()) + ".tmp");
    HANDLE h = ::CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    ::CloseHandle(h);
    return ::DeleteFileW(Wide(probe).c_str()) != FALSE;
  }
  return false;
}

namespace {

constexpr std::size_t kCompareSlice = std::size_t{1} << 16;

// Reads up to size bytes, fewer only at the end of the file.
std::size_t ReadSome(HANDLE h, char* into, std::size_t size, const Path& path) {
  std::size_t got = 0;
  while (got < size) {
    DWORD n = 0;
    if (!::ReadFile(h, into + got, static_cast<DWORD>(size - got), &n, nullptr)) {
      Fail("Cannot read", path);
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

std::uint64_t SizeOf(HANDLE h, const Path& path) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h, &size)) Fail("Cannot read", path);
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

bool SameFileContents(const Path& a, const Path& b) {
  Handle fa = OpenForReading(a, "Cannot read");
  Handle fb = OpenForReading(b, "Cannot read");
  if (SameFile(fa.get(), fb.get())) return true;
  if (SizeOf(fa.get(), a) != SizeOf(fb.get(), b)) return false;
  std::string x(kCompareSlice, '\0'), y(kCompareSlice, '\0');
  for (;;) {
    const std::size_t n = ReadSome(fa.get(), x.data(), x.size(), a);
    const std::size_t m = ReadSome(fb.get(), y.data(), y.size(), b);
    if (n != m || std::memcmp(x.data(), y.data(), n) != 0) return false;
    if (n < x.size()) return true;
  }
}

bool FileHoldsBytes(const Path& file, std::string_view bytes) {
  Handle h = OpenForReading(file, "Cannot read");
  if (SizeOf(h.get(), file) != bytes.size()) return false;
  std::string slice(kCompareSlice, '\0');
  std::size_t at = 0;
  for (;;) {
    const std::size_t n = ReadSome(h.get(), slice.data(), slice.size(), file);
    if (n > bytes.size() - at || std::memcmp(slice.data(), bytes.data() + at, n) != 0) {
      return false;
    }
    at += n;
    if (n < slice.size()) return at == bytes.size();
  }
}

bool EnforceRedirectionTrust() {
  // Loaded by name: older Windows and Wine have no such policy.
  using SetPolicy = BOOL(WINAPI*)(int, PVOID, SIZE_T);
  const auto set = reinterpret_cast<SetPolicy>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetProcessMitigationPolicy")));
  if (set == nullptr) return false;
  constexpr int kRedirectionTrustPolicy = 16;  // ProcessRedirectionTrustPolicy
  struct {
    DWORD flags;  // bit 0: EnforceRedirectionTrust
  } policy{1};
  return set(kRedirectionTrustPolicy, &policy, sizeof policy) != FALSE;
}

Path ExecutableFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::filesystem::current_path();
    if (n < buffer.size()) {
      buffer.resize(n);
      return Path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

Path UserConfigFolder() {
  const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(L"APPDATA", value.data(), n);
  if (got == 0 || got >= n) return {};
  value.resize(got);
  const Path folder(value);
  return folder.is_absolute() ? folder : Path();
}

Path UserDownloadsFolder() {
  const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(L"USERPROFILE", value.data(), n);
  if (got == 0 || got >= n) return {};
  value.resize(got);
  const Path home(value);
  if (!home.is_absolute()) return {};
  const Path downloads = home / L"Downloads";
  return FolderExists(downloads) ? downloads : home;
}

Path PathFromBytes(std::string_view bytes) {
  if (bytes.empty()) return Path();
  std::wstring wide = WideName(bytes);
  if (wide.empty()) {
    throw Error("Not a name in the system's code page: \"" + std::string(bytes) + "\"");
  }
  return Path(std::move(wide));
}

std::string PathToBytes(const Path& path) { return Narrow(path.wstring(), nullptr); }

}  // namespace orvane

namespace orvane {

void UseBinaryStandardStreams() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

bool StreamIsUtf8Terminal(int /*stream*/) { return false; }

}  // namespace orvane
