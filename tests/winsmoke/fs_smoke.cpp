// Checks the Win32 file layer on its own, without GoogleTest: run under Wine by
// `make windows-smoke`. Prints each failed check and ends with status 1 on any.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/game_folder.h"
#include "platform/win32/windows_api.h"  // SetFileAttributesW, GetACP

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
}

// True when action throws orvane::Error; its message goes to *message.
bool Throws(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const orvane::Error& e) {
    if (message != nullptr) *message = e.what();
    return true;
  }
  return false;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

void SetAttributes(const orvane::Path& path, DWORD attributes) {
  Check(::SetFileAttributesW(path.wstring().c_str(), attributes) != FALSE,
        "set attributes of " + orvane::PathToBytes(path));
}

void Run(const orvane::Path& root) {
  using namespace orvane;
  const std::string bytes("one\r\ntwo\nthree\0four\r", 20);

  // Write and read exactly the bytes; a shorter write leaves nothing of the longer one.
  const Path a = root / "a.bin";
  WriteFile(a, bytes);
  Check(ReadFile(a) == bytes, "read back what was written");
  Check(FileLength(a) == bytes.size(), "length of the written file");
  WriteFile(a, "xy");
  Check(ReadFile(a) == "xy", "a shorter write empties the file first");
  WriteFile(a, "");
  Check(FileExists(a) && ReadFile(a).empty(), "an empty write leaves an empty file");

  // Writing a hidden file keeps working (CREATE_ALWAYS would refuse it).
  const Path hidden = root / "h.txt";
  WriteFile(hidden, "hidden");
  SetAttributes(hidden, FILE_ATTRIBUTE_HIDDEN);
  WriteFile(hidden, "again");
  Check(ReadFile(hidden) == "again", "rewrite a hidden file");
  const Path system = root / "s.txt";
  WriteFile(system, "system");
  SetAttributes(system, FILE_ATTRIBUTE_SYSTEM);

  // Atomic replace: new and existing targets, nothing left beside them.
  const Path b = root / "B.txt";
  WriteFileAtomically(b, "first");
  Check(ReadFile(b) == "first", "replace creates a missing file");
  WriteFileAtomically(b, bytes);
  Check(ReadFile(b) == bytes, "replace an existing file");
  WriteFileAtomically(hidden, "replaced");
  Check(ReadFile(hidden) == "replaced", "replace a hidden file");
  SetAttributes(hidden, FILE_ATTRIBUTE_HIDDEN);

  MakeFolder(root / "sub");
  MakeFolder(root / "sub");  // an existing folder is no failure
  Check(FolderExists(root / "sub") && !FileExists(root / "sub"), "folder exists, not as a file");
  Check(Throws([&] { WriteFileAtomically(root / "sub", "x"); }), "replace refuses a folder");
  Check(Throws([&] { ReadFile(root / "sub"); }), "read refuses a folder");
  WriteFile(root / "sub" / "inner.txt", "inner");

  WriteFile(root / "c.TXT", "c");
  WriteFile(root / "a.txt", "a");
  const std::string listed = Join(ListFiles(root));
  Check(listed == "a.bin,a.txt,B.txt,c.TXT",
        "list plain files only, in order with case ignored: got " + listed);

  // Copy over an existing file; move replaces the target and leaves no source.
  CopyFileTo(b, root / "a.txt");
  Check(ReadFile(root / "a.txt") == bytes, "copy overwrites");
  MoveFileTo(root / "c.TXT", root / "a.txt");
  Check(!FileExists(root / "c.TXT") && ReadFile(root / "a.txt") == "c", "move replaces");
  MoveFileTo(root / "a.txt", root / "sub" / "moved.txt");
  Check(ReadFile(root / "sub" / "moved.txt") == "c", "move into a subfolder");
  Check(Throws([&] { MoveFileTo(root / "missing", root / "x"); }), "move of a missing file fails");

  RemoveFile(root / "a.bin");
  Check(!FileExists(root / "a.bin"), "delete");
  std::string message;
  Check(Throws([&] { RemoveFile(root / "a.bin"); }, &message), "delete of a missing file fails");
  Check(message.find("a.bin") != std::string::npos &&
            message.find("system error") == std::string::npos,
        "a failure names the path and the system's reason: " + message);
  Check(Throws([&] { ListFiles(root / "missing"); }), "list of a missing folder fails");

  // Names from outside stay inside; the file system ignores letter case.
  const auto joined = SafeJoin(root, "SUB/Inner.txt");
  Check(joined && ReadFile(*joined) == "inner", "safe join finds a file in a subfolder");
  for (const char* hostile : {"..\\x", "a\\..\\..\\x", "C:\\x", "C:x", "\\\\server\\share\\x",
                              "/etc/passwd", "a/../../x"}) {
    Check(!SafeJoin(root, hostile), std::string("safe join refuses ") + hostile);
  }
  Check(!SafeJoin(root, std::string("a\0b", 3)), "safe join refuses a NUL byte");

  // 8-bit names pass to the file system and back unchanged.
  const std::string name = "caf\xe9.txt";
  if (::GetACP() == 1252) {
    WriteFile(root / PathFromBytes(name), "e");
    const auto names = ListFiles(root);
    bool found = false;
    for (const auto& n : names) found = found || n == name;
    Check(found, "an 8-bit name lists as the same bytes: got " + Join(names));
  } else {
    std::fprintf(stderr, "note: code page %u, 8-bit name check skipped\n", ::GetACP());
  }
  Check(PathToBytes(PathFromBytes("dlc\\toinstall\\x.ini")) == "dlc\\toinstall\\x.ini",
        "path bytes round trip");

  // A game folder deep in a library folder: past MAX_PATH, every call still works.
  std::vector<Path> deep{root};
  while (PathToBytes(deep.back()).size() <= 300) {
    deep.push_back(deep.back() / std::string(40, static_cast<char>('a' + deep.size())));
    MakeFolder(deep.back());
  }
  const Path longFile = deep.back() / "coalesced.ini";
  WriteFileAtomically(longFile, bytes);
  Check(ReadFile(longFile) == bytes, "replace and read a file past MAX_PATH");
  MoveFileTo(longFile, deep.back() / "moved.ini");
  Check(Join(ListFiles(deep.back())) == "moved.ini", "move and list past MAX_PATH");
  RemoveFile(deep.back() / "moved.ini");
  for (std::size_t i = deep.size() - 1; i > 0; --i) {
    Check(RemoveFolder(deep[i]), "remove a folder past MAX_PATH");
  }

  Check(CanWriteFolder(root), "the temporary folder is writable");
  Check(Join(ListFiles(root)).find("probe") == std::string::npos, "the rights probe is gone");
  Check(FileExists(ExecutableFolder() / "fs_smoke.exe"), "the executable's folder");
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("orvane-fs-smoke-" + std::to_string(::GetCurrentProcessId()));
  try {
    orvane::MakeFolder(root);
    Run(root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FAILED: unexpected failure: %s\n", e.what());
    ++failures;
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (failures == 0) std::printf("fs smoke: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
