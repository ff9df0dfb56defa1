/*
 * Runs removals of packages placed straight in the installed folder, with archives written in the
 * state an install leaves, so no test here runs the installer. A test arranges the game folder
 * through the builder, calls the fixture's Remove, and checks the files and the host's messages. A
 * removal that finishes must bring the package back to the pending folder; one that halts must
 * leave the folder equal to the snapshot taken before it. One test calls the archive passes
 * directly, to reach a halt that the check before them would otherwise report first.
 */
#include "removal/uninstall_package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/package.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "profile/profile.h"
#include "removal/archive_reversal.h"
#include "transaction/action_log.h"
#include "support/game_builder.h"
#include "platform/game_folder.h"

namespace orvane {
namespace {

using test::GameBuilder;
using test::Member;
using test::ReadBytes;
using test::RecordingHost;
using test::WriteBytes;

const std::string kMissingMember =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\nUnInstallation Halted!";

class UninstallTest : public ::testing::Test {
 protected:
  // The cycle is built here and not with the fixture, once the test has laid out its files, and it
  // lives for one removal.
  ActionOutcome Remove(std::string_view name, RemovalScope scope = RemovalScope::Everything) {
    ArchiveCycle cycle(game.Game());
    return UninstallPackage(cycle, host, game.Installed() / std::string(name), scope);
  }
  void ExpectWorkAreaCleared() {
    EXPECT_FALSE(FileExists(game.Root() / "dlc" / "temp.dec"));
    EXPECT_FALSE(FileExists(game.Root() / "dlc" / "temp.arc"));
    if (FolderExists(game.Root() / "dlc" / "temp")) {
      EXPECT_TRUE(ListFiles(game.Root() / "dlc" / "temp").empty());
    }
  }
  // Expects exactly one message, so it fits a test that ran one removal on this host. The ASSERT
  // returns from this helper only; the calling test goes on.
  void ExpectCompleted(std::string_view name) {
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].text, std::string(name) + " UnInstalled!");
    EXPECT_EQ(host.said[0].title, kAppTitle);
    EXPECT_EQ(host.said[0].icon, Icon::None);
    EXPECT_TRUE(FileExists(game.Pending() / std::string(name)));
    EXPECT_FALSE(FileExists(game.Installed() / std::string(name)));
  }

  GameBuilder game;
  RecordingHost host;
};

// The members as an install of kPackage left them, with their final CR LF stored as 00 00.
const std::string kPackage =
    "[Description]\r\nline1=A package\r\n"
    "[ini]\r\n"
    "line1=DefaultEngine.ini|Core.System|PkgPath|..\\Pkg\r\n"
    "line2=mk9game.ini|Pkg.Char|Name|Pkg|1\r\n"
    "CreateSection=Player.Costumes|Pkg.Char|Pkg.Empty\r\n"
    "AddID=Char_Pkg|pkg\r\n"
    "[eng]\r\n"
    "line1=CharNames.eng|Names|Char_Pkg|Pkg eng\r\n"
    "line2=Menus.eng|MainMenu|Extra|Extra eng|1\r\n";

// The AddID names own the entries Char_Pkg=1002 and Pkg=2002. They are found by name, not by
// number, and pkg in the package has to match Pkg in the table.
TEST_F(UninstallTest, RevertsEveryArchiveEditOfAnInstalledPackage) {
  game.WithMainArchive({
      {"DefaultEngine.ini",
       "[Core.System]\r\nPaths=..\\MKGame\\Content\r\nSavePath=..\\MKGame\\Save\r\n"
       "PkgPath=..\\Pkg\r\n\r\n[Engine.Engine]\r\nbSmoothFrameRate=TRUE\r\nMaxSmoothedFrameRate="
       "60"},
      {"mk9game.ini",
       "[DefaultPlayer]\r\nName=Player\r\n\r\n"
       "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nChar_Beta=2\r\nChar_Pkg=1002\r\nPkg=2002\r\n"
       "\r\n[Player.Costumes]\r\nAlpha_Alt=1\r\n[Pkg.Char]\r\nName=Pkg\r\n[Pkg.Empty]" +
           std::string(2, '\0')},
      test::SampleMembers()[2],
  });
  for (const char* code : test::kLanguageCodes) {
    game.WithLanguageArchive(code, test::SampleLanguageMembers(code));
  }
  game.WithLanguageArchive(
      "eng", {{"CharNames.eng",
               "[Names]\r\nChar_Alpha=Alpha eng\r\nChar_Beta=Beta eng\r\n"
               "Char_Pkg=Pkg eng" +
                   std::string(2, '\0')},
              {"Menus.eng", "[MainMenu]\r\nStart=Start eng\r\nQuit=Quit eng\r\nExtra=Extra eng" +
                                std::string(2, '\0')}});
  game.WithInstalledFile("Pack.ini", kPackage);
  const auto before = test::SnapshotFolder(game.Root());

  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Done);

  // Taking Name=Pkg out leaves 1=1 under [Pkg.Char]. The created headers [Pkg.Char] and
  // [Pkg.Empty] go as well, so the placeholder ends up below Alpha_Alt=1 in [Player.Costumes],
  // which is the first name of CreateSection and keeps its header.
  const std::vector<Member> main = {
      test::SampleMembers()[0],
      {"mk9game.ini",
       "[DefaultPlayer]\r\nName=Player\r\n\r\n"
       "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nChar_Beta=2\r\n"
       "\r\n[Player.Costumes]\r\nAlpha_Alt=1\r\n1=1\r\n" +
           std::string(2, '\0')},
      test::SampleMembers()[2],
  };
  EXPECT_EQ(test::MembersOf(game.MainArchive()), main);
  const std::vector<Member> eng = {
      {"CharNames.eng",
       "[Names]\r\nChar_Alpha=Alpha eng\r\nChar_Beta=Beta eng" + std::string(2, '\0')},
      {"Menus.eng", "[MainMenu]\r\nStart=Start eng\r\nQuit=Quit eng" + std::string(2, '\0')},
  };
  EXPECT_EQ(test::MembersOf(game.LanguageArchive("eng")), eng);
  const auto after = test::SnapshotFolder(game.Root());
  for (const char* code : {"fra", "por", "spa"}) {
    const std::string name = "localization/coalesced." + std::string(code);
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  ExpectWorkAreaCleared();
  ExpectCompleted("Pack.ini");
  EXPECT_EQ(ReadBytes(game.Pending() / "Pack.ini"), kPackage);
}

// The first CreateSection name is the anchor, so a list of one name creates nothing and has
// nothing to take out. AddID=0 counts as no AddID: read as a name, it would match the entry 0=7
// and remove it.
TEST_F(UninstallTest, AnchorOnlyCreateSectionAndZeroAddIdTakeNothingOut) {
  const std::string mk9game =
      "[Player.DownloadContentID]\r\n0=7\r\nChar_Alpha=1\r\n[Player.Costumes]\r\nAlpha_Alt=1\r\n"
      "Pkg=1" +
      std::string(2, '\0');
  game.WithMainArchive({{"mk9game.ini", mk9game}});
  game.WithInstalledFile("Pack.ini",
                         "[ini]\r\nline1=mk9game.ini|Player.Costumes|Pkg|1\r\n"
                         "CreateSection=Player.Costumes\r\nAddID=0\r\n");
  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  const std::vector<Member> expected = {
      {"mk9game.ini",
       "[Player.DownloadContentID]\r\n0=7\r\nChar_Alpha=1\r\n[Player.Costumes]\r\nAlpha_Alt=1" +
           std::string(2, '\0')}};
  EXPECT_EQ(test::MembersOf(game.MainArchive()), expected);
  ExpectCompleted("Pack.ini");
}

// The archive has no mk9game.ini, which a real AddID name needs; the case AddIdWithoutContentTable
// below shows that halt. Zero must skip the lookup.
TEST_F(UninstallTest, ZeroAddIdNeedsNoContentTable) {
  game.WithMainArchive({{"DefaultEngine.ini", "[S]\r\nk=v\r\nx=1"}});
  game.WithInstalledFile("Pack.ini", "[ini]\r\nline1=DefaultEngine.ini|S|k|v\r\nAddID=0\r\n");
  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  // The member had no final break. Rewriting its last section gives it one, stored as two zero
  // bytes.
  const std::vector<Member> expected = {{"DefaultEngine.ini", "[S]\r\nx=1" + std::string(2, '\0')}};
  EXPECT_EQ(test::MembersOf(game.MainArchive()), expected);
}

// The archive lines would halt a full removal: their members do not exist, and the [ini] line has
// three fields where four are needed. Done here shows that they are not acted on.
TEST_F(UninstallTest, FilesOnlyLeavesEveryArchiveAlone) {
  game.WithSampleArchives()
      .WithAsset("Patched.upk", "patched")
      .WithAsset("Shipped.dds", "shipped")
      .WithInstalledFile("Pack.ini",
                         "[Patch]\r\nline1=Source.upk|Patched.upk\r\n"
                         "[Files]\r\nline1=Shipped.dds\r\n"
                         "[ini]\r\nline1=absent.ini|S|k\r\nAddID=Pkg\r\n"
                         "[eng]\r\nline1=absent.eng|S|k|v\r\n")
      .WithInstalledFile("Pack.ini.jpg", "jpeg");
  const auto before = test::SnapshotFolder(game.Root());
  EXPECT_EQ(Remove("Pack.ini", RemovalScope::FilesOnly), ActionOutcome::Done);
  const auto after = test::SnapshotFolder(game.Root());
  EXPECT_EQ(after.at("config/coalesced.ini"), before.at("config/coalesced.ini"));
  for (const char* code : test::kLanguageCodes) {
    const std::string name = "localization/coalesced." + std::string(code);
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  EXPECT_FALSE(FileExists(game.Assets() / "Patched.upk"));
  EXPECT_FALSE(FileExists(game.Assets() / "Shipped.dds"));
  EXPECT_EQ(ReadBytes(game.Pending() / "Shipped.dds"), "shipped");
  EXPECT_EQ(ReadBytes(game.Pending() / "Pack.ini.jpg"), "jpeg");
  ExpectWorkAreaCleared();
  ExpectCompleted("Pack.ini");
  // The log says which removal it was.
  const auto log = ReadActionLog(game.Game());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().action, "files-only removal");
  EXPECT_EQ(log.back().package, "Pack.ini");
}

// Both.upk stands in both lists, which shows the order of the two passes. The spaces around some
// names have to be trimmed, or R1.upk and Shipped.dds would not be found.
TEST_F(UninstallTest, AssetPasses) {
  game.WithAsset("R1.upk", "r1")
      .WithAsset("R3.upk", "r3")
      .WithAsset("Both.upk", "patched, then shipped")
      .WithAsset("Shipped.dds", "from the package")
      .WithAsset("F3.dds", "f3")
      .WithPendingFile("Shipped.dds", "stale copy")
      .WithPendingFile("Gone.dds", "kept")
      .WithPendingFile("Pack.ini", "an older package of that name")
      .WithPendingFile("Pack.ini.jpg", "an older preview")
      .WithInstalledFile("Pack.ini",
                         "[Patch]\r\nline1= Source.upk|R1.upk \r\nline2=Both.upk|Both.upk|1\r\n"
                         "line4=Source.upk|R3.upk\r\n"
                         "[Files]\r\nline1=Both.upk\r\nline2= Shipped.dds \r\nline3=Gone.dds\r\n"
                         "line5=F3.dds\r\n");
  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  // line3 is missing in both lists, so line4 and later are never read.
  EXPECT_FALSE(FileExists(game.Assets() / "R1.upk"));
  EXPECT_EQ(ReadBytes(game.Assets() / "R3.upk"), "r3");
  EXPECT_EQ(ReadBytes(game.Assets() / "F3.dds"), "f3");
  // The patch pass deleted it first; the files pass had nothing to move.
  EXPECT_FALSE(FileExists(game.Assets() / "Both.upk"));
  EXPECT_FALSE(FileExists(game.Pending() / "Both.upk"));
  EXPECT_EQ(ReadBytes(game.Pending() / "Shipped.dds"), "from the package");
  EXPECT_FALSE(FileExists(game.Assets() / "Shipped.dds"));
  // The [Files] line3 names an asset that is missing: nothing is moved, and the pending copy is
  // left as it is.
  EXPECT_EQ(ReadBytes(game.Pending() / "Gone.dds"), "kept");
  // The package replaces its older namesake; the older preview goes although it has none.
  EXPECT_FALSE(FileExists(game.Pending() / "Pack.ini.jpg"));
  EXPECT_NE(ReadBytes(game.Pending() / "Pack.ini"), "an older package of that name");
  ExpectCompleted("Pack.ini");
}

// The package writes the path with a backslash. The file must return to the same sub folder of the
// pending folder, which this test does not create beforehand.
TEST_F(UninstallTest, ShippedFileReturnsIntoItsSubFolder) {
  game.WithAsset("sub/Deep.dds", "deep")
      .WithInstalledFile("Pack.ini", "[Files]\r\nline1=sub\\Deep.dds\r\n")
      .WithInstalledFile("Pack.ini.jpg", "jpeg");
  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(ReadBytes(game.Pending() / "sub" / "Deep.dds"), "deep");
  EXPECT_FALSE(FileExists(game.Assets() / "sub" / "Deep.dds"));
  EXPECT_EQ(ReadBytes(game.Pending() / "Pack.ini.jpg"), "jpeg");
  EXPECT_FALSE(FileExists(game.Installed() / "Pack.ini.jpg"));
  ExpectCompleted("Pack.ini");
}

// Lists are read from line1 and end at the first gap, so a section that starts at line2 counts as
// empty and its absent member causes no halt. For [ini] that also switches off CreateSection and
// AddID, which is why DefaultPlayer and Char_Alpha stay.
TEST_F(UninstallTest, LanguageSectionWithoutLine1IsNotOpened) {
  game.WithSampleArchives().WithInstalledFile(
      "Pack.ini",
      "[fra]\r\nline2=absent.fra|S|k|v\r\n"
      "[ini]\r\nline2=absent.ini|S|k|v\r\nCreateSection=Player.Costumes|DefaultPlayer\r\n"
      "AddID=Char_Alpha\r\n"
      "[spa]\r\nline1=CharNames.spa|Names|Char_Beta|Beta spa\r\n");
  const auto before = test::SnapshotFolder(game.Root());
  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  const auto after = test::SnapshotFolder(game.Root());
  for (const char* name : {"config/coalesced.ini", "localization/coalesced.eng",
                           "localization/coalesced.fra", "localization/coalesced.por"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  auto spa = test::SampleLanguageMembers("spa");
  spa[0].second = "[Names]\r\nChar_Alpha=Alpha spa" + std::string(2, '\0');
  EXPECT_EQ(test::MembersOf(game.LanguageArchive("spa")), spa);
  ExpectCompleted("Pack.ini");
}

// A member gone between the check and the pass (the files changed under the tool):
// the pass halts with the game's archive unchanged and the work folder as it got.
TEST_F(UninstallTest, PassesHaltBeforeTheArchiveIsReplaced) {
  // The second call replaces the main sample with an archive that holds DefaultEngine.ini alone,
  // so AddID has no mk9game.ini to work on.
  game.WithSampleArchives().WithMainArchive({test::SampleMembers()[0]});
  game.WithInstalledFile(
      "Pack.ini",
      "[ini]\r\nline1=DefaultEngine.ini|Core.System|Paths|..\\MKGame\\Content\r\n"
      "AddID=Pkg\r\n"
      "[fra]\r\nline1=CharNames.fra|Names|Char_Alpha|Alpha fra\r\n"
      "line2=Absent.fra|Names|k|v\r\n");
  const auto before = test::SnapshotFolder(game.Root());
  const Package package = LoadPackage(game.Installed() / "Pack.ini");
  ArchiveImage main = ArchiveImage::Read(game.MainArchive());
  ArchiveImage fra = ArchiveImage::Read(game.LanguageArchive("fra"));
  ArchiveImage eng = ArchiveImage::Read(game.LanguageArchive("eng"));
  // The passes run without the check that UninstallPackage makes first. Main halts at its AddID,
  // fra halts at line2, and eng has no lines, so it is done with nothing changed. Index 0 of
  // languages is eng and index 1 is fra.
  EXPECT_EQ(RevertMainArchive(main, package), ActionOutcome::Halted);
  EXPECT_EQ(RevertLanguageArchive(fra, package.languages[1]), ActionOutcome::Halted);
  EXPECT_EQ(RevertLanguageArchive(eng, package.languages[0]), ActionOutcome::Done);
  // The passes edit images in memory, so the files stay as they were whatever the outcome. A halt
  // does not roll the image back, so a caller must drop a halted image and not write it out.
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  // The line before the halt was taken out of the member in memory.
  EXPECT_EQ(fra.Member("CharNames.fra")->ReadSection("Names"), "Char_Beta=Beta fra");
}

struct HaltCase {
  const char* name;
  std::string package;
  std::string title;
  std::string text;  // empty: only the title and the icon are checked
  bool withoutContentTable = false;
  bool damagedMain = false;
  bool withoutSpa = false;
};

// UninstallTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class UninstallHaltTest : public UninstallTest, public ::testing::WithParamInterface<HaltCase> {};

// Comparing the whole folder covers assets and pending files along with the archives, so each case
// shows that its halt comes before the asset passes and not merely before an archive is written.
TEST_P(UninstallHaltTest, ChangesNothingAtAll) {
  const HaltCase& c = GetParam();
  game.WithSampleArchives()
      .WithAsset("Patched.upk", "patched")
      .WithAsset("Shipped.dds", "shipped")
      .WithInstalledFile("Pack.ini", c.package)
      .WithInstalledFile("Pack.ini.jpg", "jpeg");
  // These changes come after WithSampleArchives, which would otherwise overwrite them, and before
  // the snapshot, which has to show them as the starting state. The length 11 keeps the zero bytes
  // in the string: 4 bytes, then the 7 of "garbage".
  if (c.withoutContentTable) game.WithMainArchive({test::SampleMembers()[0]});
  if (c.damagedMain) WriteBytes(game.MainArchive(), std::string("\x10\0\0\0garbage", 11));
  if (c.withoutSpa) std::filesystem::remove(game.LanguageArchive("spa"));
  const auto before = test::SnapshotFolder(game.Root());

  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Halted);

  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].title, c.title);
  EXPECT_EQ(host.said[0].icon, Icon::Critical);
  // The 4 is for the \r\n\r\n that follows the fixed text. The member's name differs from case to
  // case, so just the wording around it is checked.
  if (c.text == kMissingMember) {
    // The halt's own text, then the line that names the member.
    EXPECT_EQ(host.said[0].text.substr(0, c.text.size() + 4), c.text + "\r\n\r\n");
    EXPECT_NE(host.said[0].text.find(" names the member "), std::string::npos)
        << host.said[0].text;
  } else if (!c.text.empty()) {
    EXPECT_EQ(host.said[0].text, c.text);
  } else {
    EXPECT_NE(host.said[0].text.find("UnInstallation Halted!"), std::string::npos);
  }
}

// Every case also names a patched and a shipped asset, which must stay in place.
const std::string kPatch = "[Patch]\r\nline1=Source.upk|Patched.upk\r\n";
const std::string kFiles = "[Files]\r\nline1=Shipped.dds\r\n";
// Ends inside [ini], so a case can append line2= or AddID= directly. Its line1 names a member the
// sample holds, which leaves the added part or a changed archive as the cause of the halt. It has
// to stay below kPatch and kFiles, because such constants in one file are initialised from top to
// bottom.
const std::string kIniLine1 =
    kPatch + kFiles + "[ini]\r\nline1=DefaultEngine.ini|Core.System|Paths|..\\MKGame\\Content\r\n";

// The titles form three groups: a member the archive lacks is an Ini Structure Error, a line with
// too few fields or a path that leaves its folder is a Package Error, and a damaged or missing
// archive is an Archive Error. In MissingLanguageMember the eng section and the first fra line are
// in order and the second fra line fails, so the check has to reach every listed line before the
// first change is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallHaltTest,
    ::testing::Values(
        HaltCase{"MissingIniMember", kIniLine1 + "line2=absent.ini|S|k|v|1\r\n",
                 "Ini Structure Error!", kMissingMember},
        HaltCase{"MissingLanguageMember",
                 kIniLine1 + "[eng]\r\nline1=Menus.eng|MainMenu|Quit|Quit eng\r\n"
                             "[fra]\r\nline1=CharNames.fra|Names|Char_Alpha|Alpha fra\r\n"
                             "line2=Absent.fra|Names|k|v|2\r\n",
                 "Ini Structure Error!", kMissingMember},
        HaltCase{"MemberIsTheLeadingBlock", kPatch + kFiles + "[por]\r\nline1=header|S|k|v\r\n",
                 "Ini Structure Error!", kMissingMember},
        HaltCase{"AddIdWithoutContentTable", kIniLine1 + "AddID=Pkg\r\n", "Ini Structure Error!",
                 kMissingMember, true},
        HaltCase{"EditLineWithThreeFields",
                 kPatch + kFiles + "[ini]\r\nline1=DefaultEngine.ini|Core.System|Paths\r\n",
                 "Package Error!", ""},
        HaltCase{"LanguageLineWithThreeFields",
                 kIniLine1 + "[spa]\r\nline1=CharNames.spa|Names|Char_Alpha=Alpha spa\r\n",
                 "Package Error!", ""},
        HaltCase{"PatchWithoutResult", kPatch + "line2=Source.upk\r\n" + kFiles, "Package Error!",
                 ""},
        HaltCase{"ShippedFileOutsideItsFolder", kPatch + kFiles + "line2=..\\escape.dds\r\n",
                 "Package Error!", ""},
        HaltCase{"MemberOutsideTheWorkFolder",
                 kPatch + kFiles + "[ini]\r\nline1=..\\mk9game.ini|S|k|v\r\n", "Package Error!",
                 ""},
        HaltCase{"DamagedMainArchive", kIniLine1, "Archive Error!", "", false, true},
        HaltCase{"MissingLocalizedArchive",
                 kIniLine1 + "[spa]\r\nline1=CharNames.spa|Names|Char_Alpha|Alpha spa\r\n",
                 "Archive Error!", "", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The removal's halt names the member and the line as the install's does.
TEST_F(UninstallTest, MissingMemberHaltNamesTheMemberAndTheLine) {
  // The value x is not what the sample holds for Paths, and that alone is no reason to halt. The
  // message has to point to [spa] line2, the one line whose member is absent.
  game.WithSampleArchives().WithInstalledFile(
      "Pack.ini",
      "[ini]\r\nline1=DefaultEngine.ini|Core.System|Paths|x\r\n"
      "[spa]\r\nline1=CharNames.spa|Names|Char_Alpha|Alpha spa\r\nline2=Absent.spa|N|k|v|2\r\n");
  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Halted);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text,
            kMissingMember + "\r\n\r\n[spa] line2 names the member \"Absent.spa\", which " +
                ShownName("\\localization\\coalesced.spa") + " does not hold.");
}

TEST_F(UninstallTest, RefusedWhileAnotherActionHoldsTheFolder) {
  game.WithSampleArchives()
      .WithAsset("Shipped.dds", "shipped")
      .WithInstalledFile("Pack.ini", "[Files]\r\nline1=Shipped.dds\r\n" + kIniLine1);
  const auto before = test::SnapshotFolder(game.Root());
  // Held until the test ends, so the removal meets the lock even though both are in one process.
  // It throws instead of returning Halted, and the host gets no message.
  FolderLock other(game.Game());
  EXPECT_THROW(static_cast<void>(Remove("Pack.ini")), Error);
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  EXPECT_TRUE(host.said.empty());
}

}  // namespace
}  // namespace orvane
