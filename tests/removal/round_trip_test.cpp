/*
 * Installs a package into a game folder built for the test, removes it again and compares the
 * folder with a snapshot. The fixture lays out archives, assets and pending files, and each test
 * runs an install first, because the removal starts from what that leaves in the installed folder.
 * A test may delete the install's record to make the removal work from the package's own lines.
 * Edited archives are compared by their members, except in the last test, which repeats the
 * removal under several thread counts and demands equal bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "install/install_package.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "support/game_builder.h"

namespace orvane::test {
namespace {

// A member file as the packer stores it: a final CR LF becomes 00 00.
std::string Packed(std::string text) {
  // The size test comes first because size() - 2 would wrap round for a shorter text. Just the
  // last break is swapped, so the length stays the same: "a=1\r\n\r\n" becomes "a=1\r\n" and two
  // zero bytes.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.replace(text.size() - 2, 2, std::string(2, '\0'));
  }
  return text;
}

// The lines take different ways back: b.pkg is made by patching, old.pkg replaces an asset that
// exists while shipped.bin does not, and Name gets a new value where Paths gains a second line. In
// CreateSection the first name is the anchor, and the two others are the sections created.
const std::string kPackage =
    "[Description]\r\nline1=Round trip\r\n"
    "[Patch]\r\nline1=a.pkg|b.pkg\r\n"
    "[Files]\r\nline1=shipped.bin\r\nline2=old.pkg\r\n"
    "[ini]\r\n"
    "line1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
    "CreateSection=Player.Costumes|Player.NewSection|Player.Other\r\n"
    "line2=mk9game.ini|Player.NewSection|Key1|V1|0\r\n"
    "line3=DefaultEngine.ini|Core.System|Paths|..\\DLC\\Content|0\r\n"
    "line4=DefaultEngine.ini|Engine.Engine|bNew|TRUE|1\r\n"
    "AddID=Char_Gamma|Gamma\r\n"
    "[spa]\r\nline1=Menus.spa|MainMenu|Credits|Credits spa\r\n"
    "[eng]\r\n"
    "line1=CharNames.eng|Names|Char_Gamma|Gamma eng|1\r\n"
    "line2=Menus.eng|Extras|Gallery|Gallery eng|MainMenu|2\r\n";

class RoundTripTest : public ::testing::Test {
 protected:
  // old.pkg is both an asset and a pending file, so the install has to put one aside for the
  // other. The diff turns the text of a.pkg into the same text plus " patched"; making it needs
  // scratch, which is ready because members are built before this body runs.
  RoundTripTest() {
    game.WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH);
    const std::string a = std::string(2000, 'a') + " source";
    game.WithAsset("a.pkg", a)
        .WithAsset("old.pkg", "old asset")
        .WithPendingFile("b.pkg.diff",
                         MakeBsdiffPatch(ORVANE_BSDIFF, scratch.path(), a, a + " patched"))
        .WithPendingFile("shipped.bin", "shipped")
        .WithPendingFile("old.pkg", "new asset")
        .WithPackage("Round.ini", kPackage, "jpeg");
  }

  TempDir scratch;
  GameBuilder game;
  // Declared after game, because it is built from game.Game() and members are initialised in
  // declaration order.
  ArchiveCycle cycle{game.Game()};
  RecordingHost host;
};

// With the install's record, every member, asset and file is back as it was.
TEST_F(RoundTripTest, RemovalGivesBackWhatTheInstallFound) {
  const FolderSnapshot original = SnapshotFolder(game.Root());
  std::vector<std::vector<Member>> archives{MembersOf(game.MainArchive())};
  for (const char* code : kLanguageCodes) archives.push_back(MembersOf(game.LanguageArchive(code)));
  ASSERT_EQ(InstallPackage(cycle, host, game.Pending() / "Round.ini"), ActionOutcome::Done);
  ASSERT_TRUE(FileExists(*RecordPath(game.Game(), "Round.ini")));
  host = RecordingHost();

  EXPECT_EQ(UninstallPackage(cycle, host, game.Installed() / "Round.ini", RemovalScope::Everything),
            ActionOutcome::Done);
  std::vector<std::vector<Member>> now{MembersOf(game.MainArchive())};
  for (const char* code : kLanguageCodes) now.push_back(MembersOf(game.LanguageArchive(code)));
  EXPECT_EQ(now, archives);
  FolderSnapshot after = SnapshotFolder(game.Root());
  FolderSnapshot expected = original;
  // The edited archives were compared as members above, and the two folders may exist on one side
  // and not on the other. Just the entries of the folders themselves are dropped: a file left
  // below dlc/backup/ has its own key and would still fail the comparison.
  for (auto* snapshot : {&after, &expected}) {
    for (const char* name : {"config/coalesced.ini", "localization/coalesced.eng",
                             "localization/coalesced.spa", "dlc/temp/", "dlc/backup/"}) {
      snapshot->erase(name);
    }
  }
  std::erase_if(after,
                [](const auto& entry) { return entry.first.starts_with("dlc/tools/unpacked/"); });
  EXPECT_EQ(after, expected);
  EXPECT_FALSE(FileExists(*RecordPath(game.Game(), "Round.ini")));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Round.ini UnInstalled!");
}

// A package installed before records existed is removed by what its file says.
TEST_F(RoundTripTest, WithoutARecordRemovalTakesOutWhatThePackageSays) {
  const FolderSnapshot original = SnapshotFolder(game.Root());
  ASSERT_EQ(InstallPackage(cycle, host, game.Pending() / "Round.ini"), ActionOutcome::Done);
  ASSERT_TRUE(FileExists(game.Assets() / "b.pkg"));
  // Without the record the removal has the package's lines alone to go by, so it takes out the
  // lines it can match and cannot know what stood there before.
  RemoveFile(*RecordPath(game.Game(), "Round.ini"));
  host = RecordingHost();

  EXPECT_EQ(UninstallPackage(cycle, host, game.Installed() / "Round.ini", RemovalScope::Everything),
            ActionOutcome::Done);

  const auto sample = SampleMembers();
  // A set line goes with the value it wrote; the value before it is not restored.
  const std::vector<Member> main = {
      {"DefaultEngine.ini", Packed(sample[0].second + "\r\n")},
      // The created headers go; the placeholder of one stays at the end of the anchor.
      {"mk9game.ini",
       "[DefaultPlayer]\r\n1=1\r\n\r\n"
       "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nChar_Beta=2\r\n\r\n"
       "[Player.Costumes]\r\nAlpha_Alt=1\r\n1=1\r\n" +
           std::string(2, '\0')},
      sample[2],
  };
  // The install turned Name=Player into Name=Hero. Taking out Name=Hero empties [DefaultPlayer],
  // which therefore holds 1=1 and not the old name.
  EXPECT_EQ(MembersOf(game.MainArchive()), main);
  const std::vector<Member> eng = {
      {"CharNames.eng", Packed("[Names]\r\nChar_Alpha=Alpha eng\r\nChar_Beta=Beta eng\r\n")},
      {"Menus.eng",
       Packed("[MainMenu]\r\nStart=Start eng\r\nQuit=Quit eng\r\n[Extras]\r\n1=1\r\n")},
  };
  EXPECT_EQ(MembersOf(game.LanguageArchive("eng")), eng);
  const std::vector<Member> spa = {
      SampleLanguageMembers("spa")[0],
      {"Menus.spa", Packed("[MainMenu]\r\nStart=Start spa\r\nQuit=Quit spa\r\n")},
  };
  EXPECT_EQ(MembersOf(game.LanguageArchive("spa")), spa);

  // Everything else is as before the install: the patched asset is gone and the
  // asset the package replaced is back; the emptied backup folder stays.
  FolderSnapshot expected = original;
  for (const char* name :
       {"config/coalesced.ini", "localization/coalesced.eng", "localization/coalesced.spa"}) {
    expected.erase(name);
  }
  expected["dlc/backup/"] = "";
  FolderSnapshot after = SnapshotFolder(game.Root());
  for (const char* name : {"config/coalesced.ini", "localization/coalesced.eng",
                           "localization/coalesced.spa", "dlc/temp/"}) {
    after.erase(name);
  }
  // What the patch tools left in their folder during the install.
  std::erase_if(after,
                [](const auto& entry) { return entry.first.starts_with("dlc/tools/unpacked/"); });
  EXPECT_EQ(after, expected);

  // Assets go first, the edits of all archives come before the one compression step, and the
  // package file moves last. Three archives are compressed because the package has lines for the
  // main one, eng and spa, and none for fra or por.
  EXPECT_EQ(host.stages,
            (std::vector<std::string>{
                "Checking the package", "Removing patched assets 1 of 1", "Returning shipped files",
                "Reverting the configuration archive", "Reverting the localized archive eng",
                "Reverting the localized archive spa", "Compressing 3 archives",
                "Returning the package"}));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Round.ini UnInstalled!");

  // Back in the pending folder, the package installs again.
  host = RecordingHost();
  EXPECT_EQ(InstallPackage(cycle, host, game.Pending() / "Round.ini"), ActionOutcome::Done);
}

// Compares with the snapshot taken after the install, not before it: the files go, while the
// archives must keep the bytes the install gave them.
TEST_F(RoundTripTest, FilesOnlyRemovalKeepsTheArchiveEdits) {
  ASSERT_EQ(InstallPackage(cycle, host, game.Pending() / "Round.ini"), ActionOutcome::Done);
  const FolderSnapshot installed = SnapshotFolder(game.Root());
  EXPECT_EQ(UninstallPackage(cycle, host, game.Installed() / "Round.ini", RemovalScope::FilesOnly),
            ActionOutcome::Done);
  const FolderSnapshot after = SnapshotFolder(game.Root());
  for (const char* name :
       {"config/coalesced.ini", "localization/coalesced.eng", "localization/coalesced.fra",
        "localization/coalesced.por", "localization/coalesced.spa"}) {
    EXPECT_EQ(after.at(name), installed.at(name)) << name;
  }
  EXPECT_FALSE(FileExists(game.Assets() / "b.pkg"));
  EXPECT_EQ(ReadBytes(game.Pending() / "shipped.bin"), "shipped");
  EXPECT_EQ(ReadBytes(game.Pending() / "Round.ini.jpg"), "jpeg");
}

// A removal encodes its five archives side by side: by its record and by the package's
// lines alike, the game's archives are byte for byte those of the removal that encodes
// one after another.
TEST(RemovalSideBySide, GivesTheBytesOfOneArchiveAfterAnother) {
  const std::string package = FiveArchivePackage();
  for (const bool byRecord : {true, false}) {
    SCOPED_TRACE(byRecord ? "by its record" : "by the package's lines");
    std::vector<std::string> first;
    // One thread runs first, so that first holds the bytes of the sequential removal and the later
    // runs are measured against them.
    for (const std::size_t threads : {1u, 0u, 2u}) {
      SCOPED_TRACE(threads);
      GameBuilder game;
      game.WithSampleArchives().WithPackage("Side.ini", package);
      ArchiveCycle cycle{game.Game()};
      RecordingHost host;
      ASSERT_EQ(InstallPackage(cycle, host, game.Pending() / "Side.ini"), ActionOutcome::Done);
      // Another package's line on each archive keeps the originals from coming back whole.
      std::string other = "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Other|O|1\r\n";
      for (const char* code : kLanguageCodes) {
        other += std::string("[") + code + "]\r\nline1=Menus." + code + "|MainMenu|O|O|1\r\n";
      }
      WriteBytes(game.Pending() / "Other.ini", other);
      ASSERT_EQ(InstallPackage(cycle, host, game.Pending() / "Other.ini"), ActionOutcome::Done);
      if (!byRecord) RemoveFile(*RecordPath(game.Game(), "Side.ini"));
      host = RecordingHost();
      // Set after both installs, so the thread count applies to the removal alone.
      SetArchiveThreads(threads);
      const ActionOutcome outcome =
          UninstallPackage(cycle, host, game.Installed() / "Side.ini", RemovalScope::Everything);
      // Put back before the ASSERT, which returns from the test on failure and would leave the
      // count set for the tests that follow.
      SetArchiveThreads(0);
      ASSERT_EQ(outcome, ActionOutcome::Done);
      EXPECT_NE(std::find(host.stages.begin(), host.stages.end(), "Compressing 5 archives"),
                host.stages.end());
      std::vector<std::string> bytes = {ReadBytes(game.MainArchive())};
      for (const char* code : kLanguageCodes)
        bytes.push_back(ReadBytes(game.LanguageArchive(code)));
      if (first.empty()) {
        first = bytes;
        continue;
      }
      // EXPECT_TRUE keeps a failure down to the archive's index, where EXPECT_EQ would print the
      // binary contents of both. Index 0 is the main archive.
      for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_TRUE(bytes[i] == first[i]) << i;
    }
  }
}

}  // namespace
}  // namespace orvane::test
