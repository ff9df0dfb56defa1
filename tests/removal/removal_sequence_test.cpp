#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "removal/uninstall_package.h"
#include "support/game_builder.h"

// How the removal reads a package, what it rebuilds, and what a halt in the middle
// leaves behind.
namespace orvane::test {
namespace {

namespace fs = std::filesystem;

const std::string kMissingMember =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\nUnInstallation Halted!";

// Runs a hook when the engine reports a stage, to change files under it.
class HookHost : public RecordingHost {
 public:
  void Progress(std::string_view stage) override {
    RecordingHost::Progress(stage);
    if (hook) hook(stage);
  }
  std::function<void(std::string_view)> hook;
};

std::vector<Member> MembersOf(const Path& archive) {
  return MembersByBaseName(DecodeArchiveFile(archive));
}

class RemovalSequenceTest : public ::testing::Test {
 protected:
  RemovalSequenceTest() { game.WithSampleArchives(); }
  ActionOutcome Remove(std::string_view name) {
    return UninstallPackage(cycle, host, game.Installed() / std::string(name),
                            RemovalScope::Everything);
  }

  GameBuilder game;
  ArchiveCycle cycle{game.Game()};
  HookHost host;
};

// Through the profile functions: the header in capitals is found, "Line2" counts as
// line2, a value keeps its "=", and the gap at line3 ends the list.
TEST_F(RemovalSequenceTest, LanguageSectionsAreReadAsNumberedLists) {
  game.WithLanguageArchive(
      "eng",
      {{"CharNames.eng", "[Names]\r\nChar_Alpha=Alpha eng\r\nChar_Beta=Beta eng\r\nX=a=b\r\nY=y"}});
  game.WithInstalledFile("Pack.ini",
                         "[ENG]\r\n"
                         "line1=CharNames.eng|Names|Char_Alpha|Alpha eng|1\r\n"
                         "  Line2 = CharNames.eng|Names|X|a=b\r\n"
                         "line4=CharNames.eng|Names|Y|y\r\n");

  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);

  const std::vector<Member> expected = {
      {"CharNames.eng", "[Names]\r\nChar_Beta=Beta eng\r\nY=y" + std::string(2, '\0')}};
  EXPECT_EQ(MembersOf(game.LanguageArchive("eng")), expected);
}

// Members that do not end in a line break are stored unchanged by the packer, so a
// pass that matches nothing still shows as a new container (level 9 here, level 1
// before) holding the same members.
TEST_F(RemovalSequenceTest, ArchivesWithLineOneAreRebuiltEvenWhenNothingMatches) {
  const std::string plainMain = BuildPlainArchive(SampleHeader(), SampleMembers());
  WriteBytes(game.MainArchive(), BuildContainer(plainMain, 1));
  const std::string plainPor = BuildPlainArchive(SampleHeader(), SampleLanguageMembers("por"));
  WriteBytes(game.LanguageArchive("por"), BuildContainer(plainPor, 1));
  const std::string eng = ReadBytes(game.LanguageArchive("eng"));
  game.WithInstalledFile("Pack.ini",
                         "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Someone else|1\r\n"
                         "[por]\r\nline1=Menus.por|Absent|Quit|Quit por\r\n");

  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);

  EXPECT_EQ(ReadBytes(game.MainArchive()), BuildContainer(plainMain, 9));
  EXPECT_EQ(ReadBytes(game.LanguageArchive("por")), BuildContainer(plainPor, 9));
  EXPECT_EQ(ReadBytes(game.LanguageArchive("eng")), eng);
}

// "AddID" is read with the zero flag: missing, empty or "0", it asks for no content
// table and removes nothing.
TEST_F(RemovalSequenceTest, AddIdThatReadsZeroNeedsNoContentTable) {
  for (const char* addId : {"", "AddID=\r\n", "AddID=0\r\n", "AddID = 0 \r\n"}) {
    SCOPED_TRACE(addId);
    game.WithMainArchive({{"DefaultEngine.ini", "[S]\r\nk=v\r\nx=1"}});
    game.WithInstalledFile("Pack.ini",
                           "[ini]\r\nline1=DefaultEngine.ini|S|k|v\r\n" + std::string(addId));
    host = HookHost();
    ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
    const std::vector<Member> expected = {
        {"DefaultEngine.ini", "[S]\r\nx=1" + std::string(2, '\0')}};
    EXPECT_EQ(MembersOf(game.MainArchive()), expected);
    fs::remove(game.Pending() / "Pack.ini");
  }
}

// The files change under the tool after the checks: a member of the French archive
// is gone when its pass begins.
TEST_F(RemovalSequenceTest, HaltInALocalizedPassKeepsWhatWasDone) {
  game.WithAsset("Patched.upk", "patched")
      .WithAsset("Shipped.dds", "shipped")
      .WithInstalledFile("Pack.ini",
                         "[Patch]\r\nline1=Source.upk|Patched.upk\r\n"
                         "[Files]\r\nline1=Shipped.dds\r\n"
                         "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Player|1\r\n"
                         "[eng]\r\nline1=Menus.eng|MainMenu|Quit|Quit eng\r\n"
                         "[fra]\r\nline1=CharNames.fra|Names|Char_Alpha|Alpha fra\r\n"
                         "line2=Menus.fra|MainMenu|Quit|Quit fra\r\n"
                         "[spa]\r\nline1=Menus.spa|MainMenu|Quit|Quit spa\r\n")
      .WithInstalledFile("Pack.ini.jpg", "jpeg");
  const std::vector<Member> fraWithout = {SampleLanguageMembers("fra")[0]};
  host.hook = [&](std::string_view stage) {
    if (stage == "Reverting the localized archive fra") {
      game.WithLanguageArchive("fra", fraWithout);
    }
  };
  const std::string spa = ReadBytes(game.LanguageArchive("spa"));

  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Halted);

  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, kMissingMember);
  EXPECT_EQ(host.messages[0].title, "Ini Structure Error!");
  EXPECT_EQ(host.messages[0].icon, Icon::Critical);
  EXPECT_EQ(host.stages.back(), "Reverting the localized archive fra");
  // The asset passes are not undone; the archives before the French one stay reverted.
  EXPECT_FALSE(fs::exists(game.Assets() / "Patched.upk"));
  EXPECT_EQ(ReadBytes(game.Pending() / "Shipped.dds"), "shipped");
  EXPECT_EQ(MembersOf(game.MainArchive())[1].second,
            "[DefaultPlayer]\r\n1=1\r\n\r\n"
            "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nChar_Beta=2\r\n\r\n"
            "[Player.Costumes]\r\nAlpha_Alt=1");
  EXPECT_EQ(MembersOf(game.LanguageArchive("eng"))[1].second,
            "[MainMenu]\r\nStart=Start eng" + std::string(2, '\0'));
  EXPECT_EQ(MembersOf(game.LanguageArchive("fra")), fraWithout);
  EXPECT_EQ(ReadBytes(game.LanguageArchive("spa")), spa);
  // The work area is not cleared; the package stays installed.
  EXPECT_EQ(ReadBytes(game.Root() / "dlc" / "temp" / "CharNames.fra"),
            "[Names]\r\nChar_Beta=Beta fra\r\n");
  EXPECT_TRUE(fs::exists(game.Root() / "dlc" / "temp.dec"));
  EXPECT_TRUE(fs::exists(game.Installed() / "Pack.ini"));
  EXPECT_TRUE(fs::exists(game.Installed() / "Pack.ini.jpg"));
  EXPECT_FALSE(fs::exists(game.Pending() / "Pack.ini"));
}

// A removal that stops in the middle and is run again must not take the game's own
// assets for the package's: they go back only once the archives are reverted.
TEST_F(RemovalSequenceTest, RemovalRunAgainAfterAHaltPutsTheGamesAssetsBack) {
  const fs::path kept = game.Root() / "dlc" / "backup" / "Pack.ini";
  game.WithAsset("b.pkg", "patched b")
      .WithAsset("old.pkg", "the package's old")
      .WithInstalledFile("Pack.ini",
                         "[Patch]\r\nline1=a.pkg|b.pkg\r\n"
                         "[Files]\r\nline1=old.pkg\r\n"
                         "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Player|1\r\n");
  WriteBytes(kept / "b.pkg", "the game's b");
  WriteBytes(kept / "old.pkg", "the game's old");
  const std::string main = ReadBytes(game.MainArchive());
  host.hook = [&](std::string_view stage) {
    if (stage == "Reverting the configuration archive") {
      game.WithMainArchive({SampleMembers()[0]});
    }
  };

  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Halted);
  EXPECT_EQ(host.messages.at(0).text, kMissingMember);
  EXPECT_EQ(ReadBytes(kept / "b.pkg"), "the game's b");
  EXPECT_EQ(ReadBytes(kept / "old.pkg"), "the game's old");

  WriteBytes(game.MainArchive(), main);
  host = HookHost();
  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);

  EXPECT_EQ(ReadBytes(game.Assets() / "b.pkg"), "the game's b");
  EXPECT_EQ(ReadBytes(game.Assets() / "old.pkg"), "the game's old");
  EXPECT_EQ(ReadBytes(game.Pending() / "old.pkg"), "the package's old");
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace orvane::test
