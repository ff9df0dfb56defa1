/*
 * Runs whole installs against game folders built for the test and judges them by what is on disk
 * afterwards. A test puts assets, patches and a package in place, calls InstallPackage, then
 * compares file bytes, decoded archive members or a snapshot of the folder. Failures come in two
 * forms that the tests keep apart: a package refused by the checks returns Halted after one
 * message to the host, while a failing tool, a busy folder or an archive changed midway throws
 * Error. In both forms the snapshot taken just before the install must still hold, so setup has to
 * be finished before it is taken.
 */
#include "install/install_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/game_folder.h"
#include "record/install_record.h"
#include "support/game_builder.h"
#include "support/tool_double.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// The fixed start of the missing-member halt. The message goes on after a blank line with the
// package line and the member it names, so tests compare this as a prefix or append that line to
// it.
constexpr std::string_view kMissingMember =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\nInstallation Halted!";

// A member file as the packer stores it: a final CR LF becomes 00 00.
std::string Packed(std::string text) {
  // Without the size check, size() - 2 would wrap around on shorter text. Only one final break is
  // replaced and the length stays the same; text that ends without a break comes back as it was.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.replace(text.size() - 2, 2, std::string(2, '\0'));
  }
  return text;
}

// Gives a test a game folder with the sample archives and the patch tools, ready for a package.
// Tests that need several untouched folders build their own GameBuilder and ArchiveCycle and use
// only the helpers from here.
class InstallTest : public ::testing::Test {
 protected:
  InstallTest() { game.WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH); }

  ActionOutcome Install(const std::string& name) {
    return InstallPackage(cycle, host, game.Pending() / name);
  }

  std::string Bytes(const fs::path& path) const { return ReadBytes(path); }
  // The counter gives every patch a path of its own under scratch, so a test can make several
  // without one overwriting another's files.
  std::string Patch(std::string_view from, std::string_view to) {
    return MakeBsdiffPatch(ORVANE_BSDIFF, scratch.path() / std::to_string(patches++), from, to);
  }

  TempDir scratch;
  int patches = 0;
  ToolDoubles doubles{ORVANE_TOOL_DOUBLE};
  GameBuilder game;
  // Built from game, so it must stay declared after it: members are initialised in declaration
  // order. The constructor's body runs later still, so the sample archives are written when the
  // cycle already exists.
  ArchiveCycle cycle{game.Game()};
  RecordingHost host;
};

// The main archive's expected members after the full package below.
const std::string kMk9GameAfter =
    "[DefaultPlayer]\r\nName=Hero\r\n\r\n"
    "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nChar_Beta=2\r\nChar_Gamma=3\r\nGamma=1003\r\n"
    "\r\n"
    "[Player.Costumes]\r\nAlpha_Alt=1\r\n[Player.NewSection]\r\nKey1=V1\r\n[Player.Other]\r\n";
// Paths stands twice on purpose: line5 of the package, with x as its last field, adds a second
// entry at the end of the section's lines and leaves the first one. line4, with 1 as its last
// field, leaves a single MaxSmoothedFrameRate.
const std::string kDefaultEngineAfter =
    "[Core.System]\r\nPaths=..\\MKGame\\Content\r\nSavePath=..\\MKGame\\Save\r\n"
    "Paths=..\\DLC\\Content\r\n\r\n"
    "[Engine.Engine]\r\nbSmoothFrameRate=TRUE\r\nMaxSmoothedFrameRate=120\r\n";

TEST_F(InstallTest, FullPackageInstallsEveryStageInOrder) {
  const std::string a = std::string(3000, 'a') + "source asset", b = a + " patched into b";
  const std::string c = "compressed asset " + std::string(2000, 'c'), c2 = c + " patched";
  game.WithAsset("a.pkg", a)
      .WithAsset("c.pkg", c)
      .WithAsset("old.pkg", "old asset")
      .WithAsset("Sub/keep.bin", "kept")
      .WithPendingFile("b.pkg.diff", Patch(a, b))
      .WithPendingFile("c.pkg.diff", Patch(c, c2))
      .WithPendingFile("old.pkg", "new asset")
      .WithPendingFile("sub/shipped.bin", "shipped")
      .WithPackage("Full.ini",
                   "[Description]\r\nline1=A full package\r\n"
                   "[Patch]\r\nline1= a.pkg|b.pkg \r\nline2=c.pkg|c.pkg|1\r\n"
                   "[Files]\r\nline1=old.pkg\r\nline2=sub\\shipped.bin\r\n"
                   "[ini]\r\n"
                   "line1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                   "CreateSection=Player.Costumes|Player.NewSection|Player.Other\r\n"
                   "line2=mk9game.ini|Player.NewSection|Key1|V1|0\r\n"
                   "line3=MK9Game.ini|Player.Costumes|alpha_alt|1|2\r\n"
                   "line4=DefaultEngine.ini|Engine.Engine|MaxSmoothedFrameRate|120|1\r\n"
                   "line5=DefaultEngine.ini|Core.System|Paths|..\\DLC\\Content|x\r\n"
                   "AddID=Char_Gamma|Char_Alpha|Gamma\r\n"
                   "[spa]\r\nline1=Menus.spa|MainMenu|Start|Empezar|1\r\n"
                   "[eng]\r\n"
                   "line3=CharNames.eng|Names|Char_Gamma|Gamma|1\r\n"
                   "line1=CharNames.eng|Names|Char_Gamma|Gamma the Great|1\r\n"
                   "line2=Menus.eng|Credits|Title|Credits|MainMenu|2\r\n",
                   "JPEG");
  // No section of the package names these two languages, so their archives must come through byte
  // for byte, not merely with equal members.
  const std::string fra = Bytes(game.LanguageArchive("fra"));
  const std::string por = Bytes(game.LanguageArchive("por"));

  ASSERT_EQ(Install("Full.ini"), ActionOutcome::Done);

  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Full.ini Installed!");
  EXPECT_EQ(host.said[0].title, kAppTitle);
  EXPECT_EQ(host.said[0].icon, Icon::None);
  // The languages follow a fixed order, not the package's, where [spa] stands before [eng]. Three
  // archives are compressed: the main one, eng and spa.
  EXPECT_EQ(host.stages,
            (std::vector<std::string>{
                "Checking the package", "Patching assets 1 of 2", "Patching assets 2 of 2",
                "Placing shipped files", "Editing the configuration archive",
                "Editing the localized archive eng", "Editing the localized archive spa",
                "Compressing 3 archives", "Filing the package"}));

  // Assets: patched, shipped (replacing one of the game's).
  EXPECT_EQ(Bytes(game.Assets() / "a.pkg"), a);
  EXPECT_EQ(Bytes(game.Assets() / "b.pkg"), b);
  EXPECT_EQ(Bytes(game.Assets() / "c.pkg"), c2);
  EXPECT_EQ(Bytes(game.Assets() / "old.pkg"), "new asset");
  // The package and the pending folder write "sub" while the asset folder is "Sub": the existing
  // folder is used and no second one is made beside it.
  EXPECT_EQ(Bytes(game.Assets() / "Sub" / "shipped.bin"), "shipped");
  // Shipped files are moved out of the pending folder, while patch files stay there.
  EXPECT_FALSE(fs::exists(game.Pending() / "old.pkg"));
  EXPECT_TRUE(fs::exists(game.Pending() / "b.pkg.diff"));
  // The game's assets that were replaced are kept for the removal; b.pkg was new.
  const fs::path backup = game.Root() / "dlc" / "backup" / "Full.ini";
  EXPECT_EQ(Bytes(backup / "c.pkg"), c);
  EXPECT_EQ(Bytes(backup / "old.pkg"), "old asset");
  // Exactly two entries: b.pkg and shipped.bin replaced nothing, so there is nothing of theirs to
  // keep.
  EXPECT_EQ(SnapshotFolder(backup).size(), 2u);

  const SplitArchive main = DecodeArchiveFile(game.MainArchive());
  EXPECT_EQ(main.header, SampleHeader());
  // Both edited members end in a line break and are stored with two zero bytes in its place. The
  // third sample member is named by no line and must be the same as before.
  const std::vector<Member> expectedMain = {
      {"DefaultEngine.ini", Packed(kDefaultEngineAfter)},
      {"mk9game.ini", Packed(kMk9GameAfter)},
      SampleMembers()[2],
  };
  EXPECT_EQ(MembersByBaseName(main), expectedMain);

  // Char_Gamma shows that language lines are applied in the order they stand in the package, not
  // by number: line3 comes first and writes "Gamma", then line1 overwrites it with "Gamma the
  // Great". The six-field line2 names MainMenu as the section after which [Credits] is created.
  const std::vector<Member> expectedEng = {
      {"CharNames.eng", Packed("[Names]\r\nChar_Alpha=Alpha eng\r\nChar_Beta=Beta eng\r\n"
                               "Char_Gamma=Gamma the Great\r\n")},
      {"Menus.eng",
       Packed("[MainMenu]\r\nStart=Start eng\r\nQuit=Quit eng\r\n[Credits]\r\nTitle=Credits\r\n")},
  };
  EXPECT_EQ(MembersOf(game.LanguageArchive("eng")), expectedEng);
  // Only the Start line of Menus.spa is replaced, so the member still ends without a line break
  // and needs no Packed.
  const std::vector<Member> expectedSpa = {
      SampleLanguageMembers("spa")[0],
      {"Menus.spa", "[MainMenu]\r\nStart=Empezar\r\nQuit=Quit spa"},
  };
  EXPECT_EQ(MembersOf(game.LanguageArchive("spa")), expectedSpa);
  EXPECT_EQ(Bytes(game.LanguageArchive("fra")), fra);
  EXPECT_EQ(Bytes(game.LanguageArchive("por")), por);

  // Filed; the work area is clear.
  EXPECT_FALSE(fs::exists(game.Pending() / "Full.ini"));
  EXPECT_FALSE(fs::exists(game.Pending() / "Full.ini.jpg"));
  EXPECT_EQ(Bytes(game.Installed() / "Full.ini.jpg"), "JPEG");
  EXPECT_TRUE(fs::exists(game.Installed() / "Full.ini"));
  EXPECT_FALSE(fs::exists(game.Root() / "dlc" / "temp.dec"));
  EXPECT_FALSE(fs::exists(game.Root() / "dlc" / "temp.arc"));
  // Either state counts as clear, since a work folder may be removed or just emptied.
  EXPECT_TRUE(!fs::exists(game.Root() / "dlc" / "temp") ||
              fs::is_empty(game.Root() / "dlc" / "temp"));
}

TEST_F(InstallTest, DescriptionOnlyPackageTouchesNoArchiveAndClearsTheWorkArea) {
  game.WithPackage("Plain.ini", "[Description]\r\nline1=Nothing but words\r\n", "JPEG");
  // Leftovers of an earlier run are planted because this package edits no archive: the work area
  // has to be cleared even when the install itself would not have used it.
  WriteBytes(game.Root() / "dlc" / "temp.dec", "leftover");
  WriteBytes(game.Root() / "dlc" / "temp" / "member.ini", "leftover");
  const FolderSnapshot config = SnapshotFolder(game.Root() / "config");
  const FolderSnapshot localization = SnapshotFolder(game.Root() / "localization");

  ASSERT_EQ(Install("Plain.ini"), ActionOutcome::Done);

  EXPECT_EQ(SnapshotFolder(game.Root() / "config"), config);
  EXPECT_EQ(SnapshotFolder(game.Root() / "localization"), localization);
  EXPECT_FALSE(fs::exists(game.Root() / "dlc" / "temp.dec"));
  EXPECT_TRUE(!fs::exists(game.Root() / "dlc" / "temp") ||
              fs::is_empty(game.Root() / "dlc" / "temp"));
  EXPECT_TRUE(fs::exists(game.Installed() / "Plain.ini"));
  EXPECT_TRUE(fs::exists(game.Installed() / "Plain.ini.jpg"));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Plain.ini Installed!");
}

TEST_F(InstallTest, IniWithoutLineOneLeavesTheMainArchiveAlone) {
  // line1 switches the whole [ini] section on. Without it line2, CreateSection and AddID are all
  // passed over, and the install still ends as Done with the archive's bytes untouched.
  game.WithPackage("NoFirst.ini",
                   "[ini]\r\nline2=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                   "CreateSection=Player.Costumes|Player.New\r\nAddID=Char_Gamma\r\n");
  const std::string before = Bytes(game.MainArchive());
  ASSERT_EQ(Install("NoFirst.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.MainArchive()), before);
}

TEST_F(InstallTest, SameNamedInstalledPackageAndItsPreviewAreReplaced) {
  game.WithInstalledFile("Again.ini", "old package").WithInstalledFile("Again.ini.jpg", "old");
  // The new package brings no preview. The old one has to go all the same, or it would be shown as
  // the picture of a package it does not belong to.
  game.WithPackage("Again.ini", "[Description]\r\nline1=New\r\n");
  ASSERT_EQ(Install("Again.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Installed() / "Again.ini"), "[Description]\r\nline1=New\r\n");
  EXPECT_FALSE(fs::exists(game.Installed() / "Again.ini.jpg"));
}

TEST_F(InstallTest, EntriesOnlyInPortugueseRewriteOnlyThatArchive) {
  game.WithPackage("Por.ini", "[por]\r\nline1=Menus.por|MainMenu|Quit|Sair|1\r\n");
  const FolderSnapshot before = SnapshotFolder(game.Root() / "localization");
  const std::string main = Bytes(game.MainArchive());

  ASSERT_EQ(Install("Por.ini"), ActionOutcome::Done);

  // Not const, because the one entry that may differ is put back to its old value below. After
  // that a single comparison covers all the other files, including any that were added or lost.
  FolderSnapshot after = SnapshotFolder(game.Root() / "localization");
  EXPECT_NE(after["coalesced.por"], before.at("coalesced.por"));
  after["coalesced.por"] = before.at("coalesced.por");
  EXPECT_EQ(after, before);
  EXPECT_EQ(Bytes(game.MainArchive()), main);
  // The edited line is the member's last and comes back with a line break, which the packer then
  // stores as two zero bytes.
  EXPECT_EQ(MembersOf(game.LanguageArchive("por"))[1].second,
            Packed("[MainMenu]\r\nStart=Start por\r\nQuit=Sair\r\n"));
}

// Each package is refused before anything is changed: every file of the game folder
// hashes the same afterwards, although the package also patches and ships files.
struct RefusalCase {
  // Also the name of the generated test, so it must be unique in the list and made of letters,
  // digits or underscores.
  const char* label;
  std::string rest;             // the package after its [Patch] and [Files] lines
  std::string mentions;         // a text the message must hold; empty: the missing member halt
  // Placed right after the valid line1 and before the [Files] header, so the text must hold
  // complete lines, each with its own line break; the same goes for extraFiles before rest.
  std::string extraPatch = "";  // further [Patch] lines
  std::string extraFiles = "";  // further [Files] lines
  // Runs last, when the package and its files are in place, so it can remove or damage what the
  // other steps have made.
  std::function<void(GameBuilder&)> setup = nullptr;
};

class RefusalTest : public InstallTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ChangesNothing) {
  const RefusalCase& c = GetParam();
  const std::string a = std::string(500, 'a'), b = a + "b";
  // The first line of [Patch] and of [Files] is valid and could be carried out. An install that
  // began its work before all the checks were done would therefore leave b.pkg or the new old.pkg
  // behind and fail the snapshot.
  game.WithAsset("a.pkg", a)
      .WithAsset("old.pkg", "old asset")
      .WithPendingFile("b.pkg.diff", Patch(a, b))
      .WithPendingFile("old.pkg", "new asset")
      .WithPackage("Bad.ini",
                   "[Patch]\r\nline1=a.pkg|b.pkg\r\n" + c.extraPatch +
                       "[Files]\r\nline1=old.pkg\r\n" + c.extraFiles + c.rest,
                   "JPEG");
  if (c.setup) c.setup(game);
  TempDir canary;  // a folder of the player's outside the game
  WriteBytes(canary.path() / "keep.txt", "keep");
  // Taken after setup, so a file that a case removes or damages counts as part of the state to be
  // kept.
  const FolderSnapshot before = SnapshotFolder(game.Root());
  const FolderSnapshot canaryBefore = SnapshotFolder(canary.path());

  EXPECT_EQ(Install("Bad.ini"), ActionOutcome::Halted);

  EXPECT_EQ(SnapshotFolder(game.Root()), before);
  EXPECT_EQ(SnapshotFolder(canary.path()), canaryBefore);
  ASSERT_EQ(host.said.size(), 1u);
  const auto& message = host.said[0];
  EXPECT_EQ(message.icon, Icon::Critical);
  // The 4 covers the two line breaks between the halt's text and the line that names the member.
  // The title also tells the two kinds apart, as only this branch expects "Ini Structure Error!".
  if (c.mentions.empty()) {
    // The halt's own text, then the line that names the member (MissingMemberTest).
    EXPECT_EQ(message.text.substr(0, kMissingMember.size() + 4),
              std::string(kMissingMember) + "\r\n\r\n");
    EXPECT_NE(message.text.find(" names the member "), std::string::npos) << message.text;
    EXPECT_EQ(message.title, "Ini Structure Error!");
  } else {
    EXPECT_NE(message.text.find(c.mentions), std::string::npos) << message.text;
    EXPECT_NE(message.text.find("Installation Halted!"), std::string::npos) << message.text;
  }
}

// A valid main-archive edit that the cases build on. It holds line1, without which the rest of
// [ini] would be passed over and a bad line2 would never be refused. The text ends inside [ini],
// so a case can append line2 or AddID directly.
const std::string kGoodIni = "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n";

// Leaves out the sample's middle member, which is mk9game.ini, and keeps the other two.
void WithoutMk9game(GameBuilder& g) { g.WithMainArchive({SampleMembers()[0], SampleMembers()[2]}); }

// The halt keeps its own text and adds a line naming the member and the package line
// that wants it.
TEST_F(InstallTest, MissingMemberHaltNamesTheMemberAndTheLine) {
  struct Case {
    std::string package;
    std::string line;
    bool withoutMk9game = false;
  };
  // The cases without mk9game.ini must stay last. They rewrite the archive of the one game that
  // the loop shares, and kGoodIni would then already fail at its line1. Their own line1 edits
  // MKInput.ini, so AddID or CreateSection is the first to need the missing member, although
  // neither line spells its name.
  const std::vector<Case> cases = {
      {kGoodIni + "line2=nosuch.ini|S|K|V|1\r\n",
       "[ini] line2 names the member \"nosuch.ini\", which \\config\\coalesced.ini does not "
       "hold."},
      {kGoodIni + "[fra]\r\nline1=Menus.fra|MainMenu|Quit|Q|1\r\nline2=Absent.fra|M|Q|Q|1\r\n",
       "[fra] line2 names the member \"Absent.fra\", which \\localization\\coalesced.fra does "
       "not hold."},
      {kGoodIni + "line2=header|S|K|V|1\r\n",
       "[ini] line2 names the member \"header\", which \\config\\coalesced.ini does not hold."},
      {"[ini]\r\nline1=MKInput.ini|Engine.PlayerInput|X|1|1\r\nAddID=Char_Gamma\r\n",
       "[ini] AddID names the member \"mk9game.ini\", which \\config\\coalesced.ini does not "
       "hold.",
       true},
      {"[ini]\r\nline1=MKInput.ini|Engine.PlayerInput|X|1|1\r\nCreateSection=A|B\r\n",
       "[ini] CreateSection names the member \"mk9game.ini\", which \\config\\coalesced.ini "
       "does not hold.",
       true},
  };
  for (const auto& c : cases) {
    if (c.withoutMk9game) WithoutMk9game(game);
    game.WithPackage("Halt.ini", c.package);
    // The host is shared by all cases and keeps collecting, so without this the count of one
    // message would fail from the second case on.
    host.said.clear();
    EXPECT_EQ(Install("Halt.ini"), ActionOutcome::Halted);
    ASSERT_EQ(host.said.size(), 1u) << c.line;
    EXPECT_EQ(host.said[0].title, "Ini Structure Error!");
    EXPECT_EQ(host.said[0].text,
              std::string(kMissingMember) + "\r\n\r\n" + ShownName(c.line));  // its archive as the system writes it
  }
}

// The strings after the label go by position: rest, mentions, extraPatch, extraFiles, then setup.
// An empty third string therefore does not mean "no check" but expects the missing-member halt. A
// case that gives only setup still has to fill the two places before it.
INSTANTIATE_TEST_SUITE_P(
    Install, RefusalTest,
    ::testing::Values(
        RefusalCase{"MissingMemberInLineTwo", kGoodIni + "line2=nosuch.ini|S|K|V|1\r\n", ""},
        RefusalCase{"MissingMemberInLanguage",
                    kGoodIni + "[fra]\r\nline1=Menus.fra|MainMenu|Quit|Q|1\r\n"
                               "line2=Absent.fra|MainMenu|Quit|Q|1\r\n",
                    ""},
        RefusalCase{"LeadingBlockIsNoMember", kGoodIni + "line2=header|S|K|V|1\r\n", ""},
        RefusalCase{"AddIdWithoutMk9game",
                    "[ini]\r\nline1=MKInput.ini|Engine.PlayerInput|X|1|1\r\nAddID=Char_Gamma\r\n",
                    "", "", "", WithoutMk9game},
        RefusalCase{"CreateSectionWithoutMk9game",
                    "[ini]\r\nline1=MKInput.ini|Engine.PlayerInput|X|1|1\r\nCreateSection=A|B\r\n",
                    "", "", "", WithoutMk9game},
        RefusalCase{"MemberThatLeavesTheWorkFolder", kGoodIni + "line2=..\\mk9game.ini|S|K|V|1\r\n",
                    "[ini] line2"},
        RefusalCase{"EditLineWithTooFewFields", kGoodIni + "line2=mk9game.ini|S|K\r\n",
                    "[ini] line2"},
        RefusalCase{"AnchoredLineWithTooFewFields",
                    "[eng]\r\nline1=Menus.eng|Credits|Title|Credits|2\r\n", "[eng] line1"},
        RefusalCase{"PatchWithoutResult", kGoodIni, "[Patch] line2", "line2=a.pkg\r\n"},
        RefusalCase{"PatchWithNonNumericFlag", kGoodIni, "[Patch] line2",
                    "line2=a.pkg|c.pkg|lzo\r\n"},
        RefusalCase{"LanguageEntryWithoutEquals",
                    kGoodIni + "[eng]\r\nline1 Menus.eng|MainMenu|Quit|Q|1\r\n", "[eng]"},
        RefusalCase{"ShippedFileOutsideItsFolder", kGoodIni, "[Files] line2", "",
                    "line2=..\\evil.bin\r\n",
                    [](GameBuilder& g) { WriteBytes(g.Root() / "dlc" / "evil.bin", "x"); }},
        RefusalCase{"ShippedFileWithoutItsAssetFolder", kGoodIni, "[Files] line2", "",
                    "line2=New\\thing.bin\r\n",
                    [](GameBuilder& g) { g.WithPendingFile("New/thing.bin", "x"); }},
        RefusalCase{"MissingLocalizedArchive",
                    kGoodIni + "[fra]\r\nline1=Menus.fra|MainMenu|Quit|Q|1\r\n", "coalesced.fra",
                    "", "", [](GameBuilder& g) { fs::remove(g.LanguageArchive("fra")); }},
        RefusalCase{"DamagedMainArchive", kGoodIni, "coalesced.ini", "", "",
                    [](GameBuilder& g) {
                      // The length is given because the text holds zero bytes: 4 bytes and the 7
                      // letters of "garbage" make 11. Built from the literal alone, the string
                      // would end after its first byte.
                      WriteBytes(g.MainArchive(), std::string("\x10\0\0\0garbage", 11));
                    }},
        // A line that could only be passed over is no success either.
        RefusalCase{"ShippedFileMissing", kGoodIni, "[Files] line2: the shipped file \"gone.bin\"",
                    "", "line2=gone.bin\r\n"},
        RefusalCase{"PatchSourceMissing", kGoodIni, "[Patch] line2: the asset \"none.pkg\"",
                    "line2=none.pkg|d.pkg\r\n", "",
                    [](GameBuilder& g) { g.WithPendingFile("d.pkg.diff", "x"); }},
        RefusalCase{"PatchFileMissing", kGoodIni, "[Patch] line2: the patch file \"e.pkg.diff\"",
                    "line2=a.pkg|e.pkg\r\n"},
        RefusalCase{"PatcherMissing", kGoodIni, "the tool \"bspatch.exe\"", "", "",
                    [](GameBuilder& g) { fs::remove(g.Tools() / "bspatch.exe"); }},
        RefusalCase{"DecompressorMissing", kGoodIni, "the tool \"decompress.exe\"", "", "",
                    [](GameBuilder& g) { fs::remove(g.Tools() / "decompress.exe"); }},
        // Names and lines that would not mean the same on Windows or to a removal.
        RefusalCase{"ShippedDeviceName", kGoodIni, "[Files] line2: shipped file \"fighters\\NUL.pak\"",
                    "", "line2=fighters\\NUL.pak\r\n"},
        RefusalCase{"ShippedNameEndingInADot", kGoodIni, "[Files] line2", "",
                    "line2=old.pkg.\r\n"},
        RefusalCase{"PatchResultLikeAnOption", kGoodIni, "[Patch] line2", "line2=a.pkg|-lzo\r\n"},
        RefusalCase{"ContentIdNameChoosingItsId", kGoodIni + "AddID=Evil=5\r\n", "\"Evil=5\""},
        RefusalCase{"ContentIdNameLikeAHeader", kGoodIni + "AddID=[DefaultPlayer]\r\n",
                    "\"[DefaultPlayer]\""},
        RefusalCase{"LanguageLinesWithAGap",
                    kGoodIni + "[fra]\r\nline1=Menus.fra|MainMenu|Quit|Q|1\r\n"
                               "line3=Menus.fra|MainMenu|Start|S|1\r\n",
                    "line1, line3"}),
    [](const auto& info) { return std::string(info.param.label); });

// A tool that ends with an error status fails the install, whatever it left behind:
// the real bspatch on a corrupt patch, and a decompressor that writes half an asset.
TEST_F(InstallTest, ToolEndingWithAnErrorStatusStopsTheInstallWithNothingChanged) {
  struct Case {
    const char* label;
    std::function<void(GameBuilder&)> setup;
    std::string message;
  };
  const Case cases[] = {
      {"corrupt patch", [](GameBuilder& g) { g.WithPendingFile("b.pkg.diff", "not a patch"); },
       "[Patch] line1: bspatch.exe ended with exit status 1 for the asset \"b.pkg\""},
      {"decompressor error",
       [this](GameBuilder& g) {
         doubles.Install(g.Tools() / "decompress.exe",
                         "mkdir unpacked\nappend unpacked/$last half\nexit 2\n");
       },
       "[Patch] line1: decompress.exe ended with exit status 2 for the asset \"b.pkg\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh folder, since its setup replaces a tool or a patch that the next case
    // needs intact.
    GameBuilder g;
    g.WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH);
    const std::string a = std::string(500, 'a'), b = a + "b";
    g.WithAsset("a.pkg", a)
        .WithPendingFile("b.pkg.diff", Patch(a, b))
        .WithPackage("Tool.ini", "[Patch]\r\nline1=a.pkg|b.pkg\r\n" + kGoodIni);
    c.setup(g);
    // Made before the snapshot because the snapshot lists folders too: if the tool created it
    // during the run, the comparison would report a change that is not the install's.
    fs::create_directories(g.Tools() / "unpacked");  // the decompressor's own folder
    const FolderSnapshot before = SnapshotFolder(g.Root());
    try {
      ArchiveCycle own{g.Game()};
      static_cast<void>(InstallPackage(own, host, g.Pending() / "Tool.ini"));
      ADD_FAILURE() << "installed";
    } catch (const Error& e) {
      // The whole message is compared, so the tool, its exit status, the asset and the promise
      // that nothing was changed are all fixed.
      EXPECT_EQ(std::string(e.what()),
                c.message + "; nothing in the game was changed.\r\n\r\nInstallation Halted!");
    }
    EXPECT_EQ(SnapshotFolder(g.Root()), before);
  }
}

TEST_F(InstallTest, SecondActionWhileTheFolderIsLockedIsRefused) {
  game.WithPendingFile("old.pkg", "new asset")
      .WithPackage("Locked.ini", "[Files]\r\nline1=old.pkg\r\n" + kGoodIni);
  const FolderSnapshot before = SnapshotFolder(game.Root());
  {
    // The lock is held by this same process, so the test also shows that locking works between two
    // actions of one program, not just between two programs.
    FolderLock held(game.Game());
    try {
      static_cast<void>(Install("Locked.ini"));
      FAIL() << "the install ran while the folder was locked";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), FolderLock::kBusyMessage);
    }
    EXPECT_THROW(FolderLock second(game.Game()), Error);
    EXPECT_EQ(SnapshotFolder(game.Root()), before);
    // A busy folder is reported by the exception alone; the host gets no message of its own.
    EXPECT_TRUE(host.said.empty());
  }
  // The block above has released the lock. That the same package now installs shows that the
  // refused attempt left nothing in the way.
  EXPECT_EQ(Install("Locked.ini"), ActionOutcome::Done);
}

// The archive changes under the install after its checks (here the decompressor
// swaps it): the install stops before its commit, and nothing of the game changes
// but what the other program did.
TEST_F(InstallTest, ArchiveChangedAfterTheChecksStopsTheInstallWithNothingChanged) {
  const std::string a = std::string(500, 'a'), b = a + "b";
  const std::vector<Member> without = {SampleMembers()[0], SampleMembers()[2]};
  // Kept inside the game folder so that it appears in the snapshot, where its entry supplies the
  // value expected for the replaced archive.
  const fs::path swapped = game.Root() / "swapped.arc";
  WriteContainerArchive(swapped, SampleHeader(), without);
  const fs::path decompress = game.Tools() / "decompress.exe";
  const fs::path real = game.Tools() / "real-decompress.exe";
  fs::rename(decompress, real);
  doubles.Install(decompress, "copy " + ToolDoubles::Word(swapped) + " " +
                                  ToolDoubles::Word(game.MainArchive()) + "\nrun " +
                                  ToolDoubles::Word(real) + " $@\n");
  game.WithAsset("a.pkg", a)
      .WithPendingFile("b.pkg.diff", Patch(a, b))
      .WithPackage("Late.ini", "[Patch]\r\nline1=a.pkg|b.pkg\r\n" + kGoodIni);
  FolderSnapshot expected = SnapshotFolder(game.Root());
  // The other program's change is the one difference allowed: the main archive's entry takes the
  // value of the file copied over it, and everything else stays as it was before the install.
  expected["config/coalesced.ini"] = SnapshotFolder(swapped.parent_path())["swapped.arc"];

  EXPECT_THROW(static_cast<void>(Install("Late.ini")), Error);

  EXPECT_TRUE(host.said.empty());
  EXPECT_EQ(Bytes(game.MainArchive()), Bytes(swapped));
  // The patch itself went through, so this shows that its result is not put among the assets
  // before the commit.
  EXPECT_FALSE(fs::exists(game.Assets() / "b.pkg"));
  FolderSnapshot after = SnapshotFolder(game.Root());
  after.erase("dlc/tools/unpacked/");  // the decompressor's own work folder
  EXPECT_EQ(after, expected);
}

// The five archives are encoded side by side: the game's archives and the install
// record are byte for byte those of the install that encodes one after another.
TEST(InstallSideBySide, GivesTheBytesOfOneArchiveAfterAnother) {
  const std::string package = FiveArchivePackage();
  std::vector<std::string> first;
  // The order matters: the run with one thread comes first and supplies the bytes that the runs
  // with 0 and 2 are compared against.
  for (const std::size_t threads : {1u, 0u, 2u}) {
    SCOPED_TRACE(threads);
    GameBuilder game;
    game.WithSampleArchives().WithPackage("Side.ini", package);
    ArchiveCycle cycle{game.Game()};
    RecordingHost host;
    SetArchiveThreads(threads);
    const ActionOutcome outcome = InstallPackage(cycle, host, game.Pending() / "Side.ini");
    // The setting outlives this game, so it is put back to 0. This comes before the ASSERT, which
    // would leave the test at once and carry the thread count into later tests.
    SetArchiveThreads(0);
    ASSERT_EQ(outcome, ActionOutcome::Done);
    std::vector<std::string> bytes = {ReadBytes(game.MainArchive()),
                                      ReadBytes(*RecordPath(game.Game(), "Side.ini"))};
    for (const char* code : kLanguageCodes) bytes.push_back(ReadBytes(game.LanguageArchive(code)));
    if (first.empty()) {
      first = bytes;
      for (const char* code : kLanguageCodes) {
        // Guards the comparison below, which empty files would pass as well.
        EXPECT_NE(ReadBytes(game.LanguageArchive(code)).size(), 0u);
      }
      continue;
    }
    // Compared with == inside EXPECT_TRUE, so a mismatch prints the index instead of two binary
    // files: 0 is the main archive, 1 the install record, and the languages follow.
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_TRUE(bytes[i] == first[i]) << i;
    EXPECT_NE(std::find(host.stages.begin(), host.stages.end(), "Compressing 5 archives"),
              host.stages.end());
  }
}

// An archive that would not read back stops the install with nothing changed, also
// when the record was staged while the archive was being compressed.
TEST(InstallSideBySide, AnArchiveThatWouldNotReadBackChangesNothing) {
  // Values so long that mk9game.ini's length field begins with 2E 2E: after the NUL
  // that ends the member's name, that would read as the separator.
  const auto package = [](std::size_t length) {
    // Both values go into the same member, so each further "v" in the second makes that member
    // exactly one byte longer.
    return "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Long|" + std::string(6000, 'v') +
           "|1\r\nline2=mk9game.ini|DefaultPlayer|Longer|" + std::string(length, 'v') + "|1\r\n";
  };
  std::size_t length = 1;
  {
    GameBuilder game;
    game.WithSampleArchives().WithPackage("Probe.ini", package(length));
    ArchiveCycle cycle{game.Game()};
    RecordingHost host;
    ASSERT_EQ(InstallPackage(cycle, host, game.Pending() / "Probe.ini"), ActionOutcome::Done);
    const std::vector<Member> members = MembersOf(game.MainArchive());
    ASSERT_EQ(members[1].first, "mk9game.ini");
    // The probe run with a length of 1 gives the member's size, and the difference to 0x2E2E + 3,
    // which is 11825, is added. If the probe measured 6200 bytes, length would grow by 5625 to
    // 5626 and the member would reach 11825. The subtraction is unsigned and would wrap for a
    // larger member; the mask then keeps the smallest growth that gives the same low 16 bits.
    length += (0x2E2E + 3 - members[1].second.size()) & 0xFFFF;
  }
  // Run with one thread and with the default, because the record may be staged at a different
  // moment relative to the compression.
  for (const std::size_t threads : {1u, 0u}) {
    SCOPED_TRACE(threads);
    GameBuilder game;
    game.WithSampleArchives().WithPackage("Long.ini", package(length));
    ArchiveCycle cycle{game.Game()};
    RecordingHost host;
    const FolderSnapshot before = SnapshotFolder(game.Root());
    SetArchiveThreads(threads);
    try {
      static_cast<void>(InstallPackage(cycle, host, game.Pending() / "Long.ini"));
      ADD_FAILURE() << "nothing thrown";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("would read back as a different archive"),
                std::string::npos)
          << e.what();
    }
    // Reached on both paths, as the Error is caught above, so the setting does not leak into other
    // tests.
    SetArchiveThreads(0);
    EXPECT_EQ(SnapshotFolder(game.Root()), before);
  }
}

}  // namespace
}  // namespace orvane::test
