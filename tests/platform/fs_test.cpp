/*
 * Exercises the file layer on a real temporary folder: whole and in-place writes, copies, moves,
 * comparisons, listings, and the turning of names into bytes and back. Most tests set up files
 * with the support helpers, make one kind of change through the layer, then read the result back,
 * so that a failing call is also checked for what it left behind. Failures are expected as Error,
 * with messages that name the path the caller gave. Platform differences, such as folder rights,
 * hidden attributes, long paths and code pages, sit in conditional blocks.
 */
#include "platform/fs.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"
#else
#include <sys/stat.h>
#endif

#include "platform/error.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(Files, WriteEmptiesThenWritesExactlyTheBytes) {
  TempDir dir;
  const Path file = dir.path() / "a.bin";
  // The length is given because the text holds a NUL, at which the plain constructor would stop.
  // These 19 bytes are longer than "new", so a write that did not empty the file first would leave
  // a tail and a length of 19 instead of 3.
  WriteFile(file, std::string("long old content \0\xff", 19));
  WriteFile(file, "new");
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(FileLength(file), 3u);
  // A NUL, a line end and bytes above 127: a write in text mode or through a C string would alter
  // or cut them.
  const std::string binary("\0\r\n\x80\xff", 5);
  WriteFile(file, binary);
  EXPECT_EQ(ReadFile(file), binary);
}

TEST(Files, ReplaceIsWholeAndLeavesNothingBeside) {
  TempDir dir;
  const Path file = dir.path() / "game.arc";
  WriteBytes(file, "old");
  WriteFileAtomically(file, "new bytes");
  EXPECT_EQ(ReadBytes(file), "new bytes");
  // The target need not exist beforehand.
  WriteFileAtomically(dir.path() / "created.arc", "c");
  EXPECT_EQ(ReadBytes(dir.path() / "created.arc"), "c");
  EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"created.arc", "game.arc"}));
}

#ifndef _WIN32  // folder rights are POSIX mode bits here
TEST(Files, ReplaceInAFolderThatCannotBeWrittenFailsAndKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir;
  const Path sub = dir.path() / "ro";
  // Mode 0555, set next, allows entering and listing the folder but not adding or renaming names
  // in it. The file itself stays writable, so a plain overwrite would succeed; the replace fails
  // because it has to make a new file beside the old one.
  WriteBytes(sub / "game.arc", "old");
  ::chmod(sub.c_str(), 0555);
  EXPECT_THROW(WriteFileAtomically(sub / "game.arc", "new"), Error);
  ::chmod(sub.c_str(), 0755);
  EXPECT_EQ(ReadBytes(sub / "game.arc"), "old");
}

// A write that a folder refuses names the file it was to make there (not the file
// beside it that a replace writes first), and a move names both ends and the folder
// that refused.
TEST(Files, RefusedWritesNameTheDestination) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir;
  const Path readOnly = dir.path() / "ro";
  const Path source = dir.path() / "pending" / "x.pak";
  WriteBytes(readOnly / "old.pak", "old");
  WriteBytes(source, "new");
  ::chmod(readOnly.c_str(), 0555);
  struct Case {
    const char* what;
    std::function<void()> call;
    // Each of these texts must occur in the error's message.
    std::vector<std::string> named;
  };
  const std::vector<Case> cases = {
      {"replace",
       [&] { WriteFileAtomically(readOnly / "new.pak", "n"); },
       {"Cannot write \"" + (readOnly / "new.pak").string() + "\""}},
      {"copy",
       [&] { CopyFileTo(source, readOnly / "x.pak"); },
       {"\"" + (readOnly / "x.pak").string() + "\""}},
      {"move",
       [&] { MoveFileTo(source, readOnly / "x.pak"); },
       {"\"" + source.string() + "\" to \"" + (readOnly / "x.pak").string() + "\"",
        "(the folder \"" + readOnly.string() + "\" cannot be written)"}},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only when the call did not throw; the loop still goes on to the other cases.
      ADD_FAILURE() << c.what << " succeeded";
    } catch (const Error& e) {
      for (const auto& text : c.named) {
        EXPECT_NE(std::string(e.what()).find(text), std::string::npos)
            << c.what << ": " << e.what();
      }
      // This is how the name of the temporary file beside the target begins, which would mean
      // nothing to the person reading the message.
      EXPECT_EQ(std::string(e.what()).find(".orvane-"), std::string::npos) << e.what();
    }
  }
  ::chmod(readOnly.c_str(), 0755);
  // A refused move must not have removed its source.
  EXPECT_EQ(ReadBytes(source), "new");
}
#endif

TEST(Files, CopyMoveDelete) {
  TempDir dir;
  WriteBytes(dir.path() / "a", "A");
  WriteBytes(dir.path() / "b", "longer B content");
  // A shorter file over a longer one: nothing of the old content may remain.
  CopyFileTo(dir.path() / "a", dir.path() / "b");
  EXPECT_EQ(ReadBytes(dir.path() / "b"), "A");
  WriteBytes(dir.path() / "c", "C");
  // Moving onto an existing file replaces it.
  MoveFileTo(dir.path() / "c", dir.path() / "a");
  EXPECT_EQ(ReadBytes(dir.path() / "a"), "C");
  EXPECT_FALSE(FileExists(dir.path() / "c"));
  RemoveFile(dir.path() / "a");
  EXPECT_FALSE(FileExists(dir.path() / "a"));
  // Removing a file that is already gone is an error, not a silent success.
  EXPECT_THROW(RemoveFile(dir.path() / "a"), Error);
  EXPECT_THROW(ReadFile(dir.path() / "missing"), Error);
  EXPECT_THROW(MoveFileTo(dir.path() / "missing", dir.path() / "x"), Error);
}

TEST(Files, CopyOntoItselfFailsAndKeepsTheFile) {
  TempDir dir;
  WriteBytes(dir.path() / "a", "keep me");
  EXPECT_THROW(CopyFileTo(dir.path() / "a", dir.path() / "a"), Error);
  // The same file spelled differently, so comparing the two paths as text would not be enough. A
  // copy that emptied its target before reading would lose the content here.
  EXPECT_THROW(CopyFileTo(dir.path() / "a", dir.path() / "." / "a"), Error);
  EXPECT_EQ(ReadBytes(dir.path() / "a"), "keep me");
}

// Hidden files: a dot-name on POSIX, the hidden or system attribute on Windows.
void Hide(const Path& file) {
#ifdef _WIN32
  ASSERT_TRUE(::SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
  (void)file;
#endif
}

// On Windows, creating over an existing hidden file is denied unless the call asks for the hidden
// attribute too, so writes and replaces have to allow for it.
TEST(Files, HiddenFilesCanBeWrittenReplacedAndMovedOnto) {
  TempDir dir;
  const Path hidden = dir.path() / ".lock";
  WriteBytes(hidden, "old and long");
  Hide(hidden);
  WriteFile(hidden, "w");
  EXPECT_EQ(ReadBytes(hidden), "w");
  WriteFileAtomically(hidden, "r");
  EXPECT_EQ(ReadBytes(hidden), "r");
  // Hidden once more, since the replace put a new file there that need not carry the attribute.
  Hide(hidden);
  WriteBytes(dir.path() / "m", "m");
  MoveFileTo(dir.path() / "m", hidden);
  EXPECT_EQ(ReadBytes(hidden), "m");
  EXPECT_FALSE(FileExists(dir.path() / "m"));
}

TEST(Files, MoveAndReplaceIntoAMissingFolderFailAndKeepTheSource) {
  TempDir dir;
  WriteBytes(dir.path() / "a", "A");
  EXPECT_THROW(MoveFileTo(dir.path() / "a", dir.path() / "no" / "a"), Error);
  // That this fails too shows the move before it did not create the missing folder.
  EXPECT_THROW(WriteFileAtomically(dir.path() / "no" / "a", "x"), Error);
  EXPECT_EQ(ReadBytes(dir.path() / "a"), "A");
  EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{"a"});
}

TEST(Files, ErrorsNameThePath) {
  TempDir dir;
  try {
    ReadFile(dir.path() / "nothing-here.ini");
    // Leaves the test when nothing was thrown; it does not throw, so the handler below cannot
    // swallow it.
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("nothing-here.ini"), std::string::npos);
  }
}

TEST(Files, ContentsAreComparedASliceAtATime) {
  TempDir dir;
  const std::string big(200000, 'x');  // more than one slice
  std::string lateDifference = big;
  // Byte 150001 lies beyond 2 * 65536 = 131072, so a comparison that stopped after the first
  // slices would call the files equal.
  lateDifference[150001] = 'y';
  struct Case {
    const char* what;
    std::string a, b;
    // In the last case the first 65536 bytes all match and only the length differs, so the end of
    // one file has to be noticed exactly where a block of that size ends.
    bool same;
  } cases[] = {
      {"both empty", "", "", true},
      {"the same few bytes", "abc", "abc", true},
      {"one byte differs", "abc", "abd", false},
      {"one is a beginning of the other", "abc", "abcd", false},
      {"the same large file", big, big, true},
      {"a difference in a later slice", big, lateDifference, false},
      {"the large file and its beginning", big, big.substr(0, 65536), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir.path() / "a", c.a);
    WriteBytes(dir.path() / "b", c.b);
    EXPECT_EQ(SameFileContents(dir.path() / "a", dir.path() / "b"), c.same);
    // The comparison with bytes in memory must agree with the one between two files in every case.
    EXPECT_EQ(FileHoldsBytes(dir.path() / "a", c.b), c.same);
    EXPECT_TRUE(SameFileContents(dir.path() / "a", dir.path() / "a"));
  }
  EXPECT_THROW(SameFileContents(dir.path() / "a", dir.path() / "missing"), Error);
  // A missing file is not taken for an empty one, even when no bytes are asked for.
  EXPECT_THROW(FileHoldsBytes(dir.path() / "missing", ""), Error);
}

TEST(Files, FolderExistsIsNoFileAndMakeFolderIsIdempotent) {
  TempDir dir;
  MakeFolder(dir.path() / "sub");
  MakeFolder(dir.path() / "sub");
  EXPECT_TRUE(FolderExists(dir.path() / "sub"));
  EXPECT_FALSE(FileExists(dir.path() / "sub"));
  // Only the last folder of a path is made; a missing parent is an error.
  EXPECT_THROW(MakeFolder(dir.path() / "no" / "such"), Error);
}

TEST(Listing, PlainVisibleFilesInCaseInsensitiveOrder) {
  TempDir dir;
  for (const char* name : {"b.ini", "A.ini", "header", "C.ini", ".hidden", "a2"}) {
    WriteBytes(dir.path() / name, "x");
  }
  std::filesystem::create_directory(dir.path() / "folder");
#ifdef _WIN32
  WriteBytes(dir.path() / "hidden.ini", "x");
  WriteBytes(dir.path() / "system.ini", "x");
  // A leading dot hides nothing on Windows, so the attribute has to be set there to match the
  // POSIX result.
  ASSERT_TRUE(
      ::SetFileAttributesW((dir.path() / ".hidden").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(
      ::SetFileAttributesW((dir.path() / "hidden.ini").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(
      ::SetFileAttributesW((dir.path() / "system.ini").wstring().c_str(), FILE_ATTRIBUTE_SYSTEM));
#endif
  // Case is folded before comparing: "a.ini" comes before "a2" because "." sorts below "2". Plain
  // byte order would put "C.ini" ahead of "a2". The folder is left out as well.
  EXPECT_EQ(ListFiles(dir.path()),
            (std::vector<std::string>{"A.ini", "a2", "b.ini", "C.ini", "header"}));
  // A missing folder is an error, so it cannot be mistaken for an empty one.
  EXPECT_THROW(ListFiles(dir.path() / "missing"), Error);
}

// A game folder deep in a library folder: every path here is past MAX_PATH (260).
TEST(Files, PathsLongerThanThreeHundredCharactersWork) {
  TempDir dir;
  Path deep = dir.path();
  std::vector<Path> folders;
  // Each round adds 41 characters, a separator and a 40-letter name. From a start of 20
  // characters, seven rounds reach 307. The folders are made one by one because MakeFolder does
  // not create parents.
  for (char c = 'a'; PathToBytes(deep).size() <= 300; ++c) {
    deep /= std::string(40, c);
    MakeFolder(deep);
    folders.push_back(deep);
  }
  EXPECT_TRUE(FolderExists(deep));
  const Path file = deep / "coalesced.ini";
  WriteFile(file, "first");
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(ReadFile(file), "first");
  WriteFileAtomically(file, "replaced whole");
  EXPECT_EQ(ReadFile(file), "replaced whole");
  EXPECT_EQ(FileLength(file), 14u);
  CopyFileTo(file, deep / "copy.ini");
  MoveFileTo(deep / "copy.ini", deep / "moved.ini");
  EXPECT_EQ(ListFiles(deep), (std::vector<std::string>{"coalesced.ini", "moved.ini"}));
  EXPECT_EQ(ListEntries(deep).size(), 2u);
  EXPECT_EQ(ReadFile(deep / "moved.ini"), "replaced whole");
  EXPECT_TRUE(CanWriteFolder(deep));
  RemoveFile(file);
  RemoveFileIfPresent(deep / "moved.ini");
  EXPECT_TRUE(ListFiles(deep).empty());
  // Innermost first, so that each folder is empty by the time it is removed.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) EXPECT_TRUE(RemoveFolder(*it));
  EXPECT_FALSE(FolderExists(folders.front()));
}

#ifdef _WIN32
TEST(Files, TheSystemIsGivenTheExtendedFormOfEveryPath) {
  // The prefix lifts the length limit but also turns off the system's own clean-up of paths.
  // Slashes, "." and ".." therefore have to be resolved before it is added, as in the next line.
  EXPECT_EQ(ExtendedPath(L"C:\\games\\x"), L"\\\\?\\C:\\games\\x");
  EXPECT_EQ(ExtendedPath(L"C:/games/./a/../x"), L"\\\\?\\C:\\games\\x");
  EXPECT_EQ(ExtendedPath(L"\\\\server\\share\\x"), L"\\\\?\\UNC\\server\\share\\x");
  EXPECT_EQ(ExtendedPath(L"\\\\?\\C:\\x\\..\\y"), L"\\\\?\\C:\\x\\..\\y");  // as given
  // A path with the prefix must be absolute, so a relative one is completed from the current
  // folder.
  EXPECT_EQ(ExtendedPath(L"rel\\x"),
            L"\\\\?\\" + (std::filesystem::current_path() / L"rel" / L"x").wstring());
  // An empty path stays empty instead of becoming the current folder.
  EXPECT_EQ(ExtendedPath(Path()), L"");
}
#endif

#ifdef _WIN32
// Under Windows-1252 (the test prefix's code page): a name it spells is its bytes; one
// it cannot spell is UTF-8, never the short name or "?"; both lead back to the file.
TEST(Names, EveryNameHasBytesThatLeadBackToIt) {
  // The expected bytes below hold for this code page alone.
  ASSERT_EQ(::GetACP(), 1252u);
  struct Case {
    std::wstring name;
    std::string bytes;
  };
  // One letter outside the code page turns the whole name into UTF-8: in the last name the
  // accented o becomes C3 B3, although 1252 has it as F3. That literal is split before "d", which
  // would otherwise be read as another hex digit of \xB3.
  const std::vector<Case> cases = {
      {L"plain.ini", "plain.ini"},
      {L"caf\u00E9.ini", "caf\xE9.ini"},
      {L"\u58F0\u306E\u5305.ini", "\xE5\xA3\xB0\xE3\x81\xAE\xE5\x8C\x85.ini"},
      {L"\u0141\u00F3d\u017A.ini",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA.ini"},  // partly in 1252
  };
  TempDir dir;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(PathToBytes(c.name));
    // Each file holds its own name in bytes, so reading it back through the listed name proves
    // that the name led to the right file.
    WriteBytes(dir.path() / c.name, PathToBytes(c.name));
    EXPECT_EQ(PathToBytes(c.name), c.bytes);
    EXPECT_EQ(PathFromBytes(c.bytes).wstring(), c.name);
    expected.push_back(c.bytes);
  }
  // Put in the order ListFiles uses, so the two lists can be compared directly.
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  const std::vector<std::string> listed = ListFiles(dir.path());
  EXPECT_EQ(listed, expected);
  for (const std::string& name : listed) {
    EXPECT_EQ(ReadFile(dir.path() / PathFromBytes(name)), name);
  }
  EXPECT_EQ(ListEntries(dir.path()).size(), cases.size());
  // Bytes of 1252 that also read as UTF-8 of 1252 letters stay 1252: "Ã©" is not "é".
  EXPECT_EQ(PathFromBytes("\xC3\xA9").wstring(), L"\u00C3\u00A9");
}
#endif

TEST(Names, CompareWithoutRegardToAsciiCase) {
  EXPECT_TRUE(EqualsIgnoringCase("MK9Game.INI", "mk9game.ini"));
  EXPECT_FALSE(EqualsIgnoringCase("mk9game.ini", "mk9game.in"));
  EXPECT_FALSE(EqualsIgnoringCase("\xc4", "\xe4"));  // only A-Z fold
  // In byte order "B" (0x42) would come before "a" (0x61).
  EXPECT_TRUE(NameLess("a", "B"));
  EXPECT_TRUE(NameLess("B", "c"));
  // Names that differ only in case may not each come before the other; sorting relies on that.
  EXPECT_FALSE(NameLess("b", "B") && NameLess("B", "b"));
}

}  // namespace
}  // namespace orvane
