/*
 * Checks how names with backslashes or slashes are joined to a folder, how the game's fixed places
 * are found, and how names are written for display. SafeJoin gives an empty result for a name it
 * refuses, while GameFolder::Fixed throws for one. Where the file system respects letter case,
 * existing parts of a path are matched without regard to it, so results depend on what the test
 * put on disk first.
 */
#include "platform/game_folder.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;
using test::WriteBytes;

TEST(SafeJoin, RefusesNamesThatLeaveTheFolder) {
  TempDir dir;
  // Built with its length, or the string would end at the NUL and become the harmless name "a".
  const std::string withNul("a\0b", 3);
  // The rules are the same on every platform, so drive and server forms are refused on POSIX too.
  // The empty name, "a\.." and ".\" never leave the folder but name nothing inside it.
  for (std::string_view name :
       {std::string_view("..\\x"), std::string_view("a\\..\\..\\x"), std::string_view("/etc/passwd"),
        std::string_view("C:\\x"), std::string_view("C:x"), std::string_view("\\\\server\\share\\x"),
        std::string_view("a/../../x"), std::string_view(withNul), std::string_view(""),
        std::string_view("\\x"), std::string_view("a\\.."), std::string_view(".\\")}) {
    EXPECT_FALSE(SafeJoin(dir.path(), name).has_value()) << name;
  }
}

TEST(SafeJoin, AcceptsRelativeNamesWithEitherSeparator) {
  TempDir dir;
  EXPECT_EQ(*SafeJoin(dir.path(), "sub\\file.xxx"), dir.path() / "sub" / "file.xxx");
  EXPECT_EQ(*SafeJoin(dir.path(), "sub/file.xxx"), dir.path() / "sub" / "file.xxx");
  // "." and empty parts are dropped.
  EXPECT_EQ(*SafeJoin(dir.path(), ".\\a\\\\b"), dir.path() / "a" / "b");
  // Two dots inside a longer name do not mean the parent folder.
  EXPECT_EQ(*SafeJoin(dir.path(), "a..b"), dir.path() / "a..b");
}

TEST(SafeJoin, MatchesExistingComponentsWithoutRegardToCase) {
#ifdef _WIN32
  GTEST_SKIP() << "the file system ignores letter case itself; names join as given";
#endif
  TempDir dir;
  WriteBytes(dir.path() / "asset" / "foo.xxx", "x");
  EXPECT_EQ(*SafeJoin(dir.path(), "Asset\\Foo.XXX"), dir.path() / "asset" / "foo.xxx");
  // A new file keeps the letter case given, inside the existing folder.
  EXPECT_EQ(*SafeJoin(dir.path(), "ASSET\\New.Bin"), dir.path() / "asset" / "New.Bin");
  // An exact match wins over a case-insensitive one.
  WriteBytes(dir.path() / "asset" / "Foo.XXX", "y");
  // Both spellings exist by now, so the exact one has to be tried first.
  EXPECT_EQ(*SafeJoin(dir.path(), "asset\\Foo.XXX"), dir.path() / "asset" / "Foo.XXX");
}

TEST(GameFolder, FixedPlacesFollowTheFolderOnDisk) {
  TempDir dir;
  WriteBytes(dir.path() / "Config" / "Coalesced.INI", "x");
  std::filesystem::create_directories(dir.path() / "dlc" / "toinstall");
  GameFolder game(dir.path());
#ifdef _WIN32  // names join as given; the file system finds the file in any case
  // Compares the files themselves, since the spelling of the two paths may differ.
  EXPECT_TRUE(
      std::filesystem::equivalent(game.MainArchive(), dir.path() / "Config" / "Coalesced.INI"));
#else
  EXPECT_EQ(game.MainArchive(), dir.path() / "Config" / "Coalesced.INI");
#endif
  EXPECT_EQ(game.PendingFolder(), dir.path() / "dlc" / "toinstall");
  // Neither this file nor the localization folder exists here: a place is named without having to
  // be present, in its default lower case.
  EXPECT_EQ(game.TempDec(), dir.path() / "dlc" / "temp.dec");
  EXPECT_EQ(game.LanguageArchive("fra"), dir.path() / "localization" / "coalesced.fra");
  EXPECT_THROW(game.Fixed("..\\x"), Error);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Names for the person: the system's own separator, nothing else changed.
TEST(ShownName, WritesTheSystemsSeparator) {
#ifdef _WIN32
  EXPECT_EQ(ShownName("\\dlc\\tools\\"), "\\dlc\\tools\\");
  EXPECT_EQ(ShownName("config\\coalesced.ini"), "config\\coalesced.ini");
#else
  EXPECT_EQ(ShownName("\\dlc\\tools\\"), "/dlc/tools/");
  EXPECT_EQ(ShownName("config\\coalesced.ini"), "config/coalesced.ini");
#endif
  // A forward slash stays as it is on Windows too; just backslashes are changed, and only
  // elsewhere.
  EXPECT_EQ(ShownName("a/b c.ini"), "a/b c.ini");
  EXPECT_EQ(ShownName(""), "");
}

}  // namespace
}  // namespace orvane
