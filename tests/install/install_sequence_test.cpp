#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/install_package.h"
#include "support/game_builder.h"

// The order of the install's steps and what a halt in the middle leaves behind.
namespace orvane::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMissingMember =
    "This ini file is trying to write to a file that doesn't exist!\r\n\r\nInstallation Halted!";

// Runs a hook when the engine reports a stage, to change files under it.
class HookHost : public RecordingHost {
 public:
  void Progress(std::string_view stage) override {
    RecordingHost::Progress(stage);
    if (hook) hook(stage);
  }
  std::function<void(std::string_view)> hook;
};

class InstallSequenceTest : public ::testing::Test {
 protected:
  InstallSequenceTest() { game.WithSampleArchives(); }
  ActionOutcome Install(const std::string& name) {
    return InstallPackage(cycle, host, game.Pending() / name);
  }

  GameBuilder game;
  ArchiveCycle cycle{game.Game()};
  HookHost host;
};

// line1 makes [Pkg.A] before "CreateSection" runs, so only [Pkg.B] is created; line2
// lands under the created header; the IDs see the value that line3 wrote.
TEST_F(InstallSequenceTest, MainPassAppliesLineOneThenCreateSectionThenTheRestThenIds) {
  game.WithMainArchive({{"mk9game.ini",
                         "[DefaultPlayer]\r\nName=Player\r\n\r\n"
                         "[Player.DownloadContentID]\r\nChar_Alpha=1\r\n"}});
  game.WithPackage("Order.ini",
                   "[ini]\r\n"
                   "AddID=New|New_Alt\r\n"
                   "line3=mk9game.ini|Player.DownloadContentID|Big|5000|1\r\n"
                   "CreateSection=DefaultPlayer|Pkg.A|Pkg.B\r\n"
                   "line2=mk9game.ini|Pkg.B|k2|v2|1\r\n"
                   "line1=mk9game.ini|Pkg.A|k1|v1|1\r\n");

  ASSERT_EQ(Install("Order.ini"), ActionOutcome::Done);

  const std::vector<Member> expected = {
      {"mk9game.ini",
       "[DefaultPlayer]\r\nName=Player\r\n[Pkg.B]\r\nk2=v2\r\n\r\n"
       "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nBig=5000\r\nNew=6000\r\nNew_Alt=6002\r\n"
       "[Pkg.A]\r\nk1=v1" +
           std::string(2, '\0')}};
  EXPECT_EQ(MembersByBaseName(DecodeArchiveFile(game.MainArchive())), expected);
}

// Members that do not end in a line break are stored unchanged by the packer, so a
// pass that changes nothing still shows as a new container (level 9 here, level 1
// before) holding the same members.
TEST_F(InstallSequenceTest, ArchivesWithLineOneAreRebuiltEvenWhenNothingChanges) {
  const std::string plainMain = BuildPlainArchive(SampleHeader(), SampleMembers());
  WriteBytes(game.MainArchive(), BuildContainer(plainMain, 1));
  const std::string plainFra = BuildPlainArchive(SampleHeader(), SampleLanguageMembers("fra"));
  WriteBytes(game.LanguageArchive("fra"), BuildContainer(plainFra, 1));
  const std::string eng = ReadBytes(game.LanguageArchive("eng"));
  game.WithPackage("Same.ini",
                   "[ini]\r\nline1=mk9game.ini|DefaultPlayer|name|PLAYER|0\r\n"
                   "[fra]\r\nline1=Menus.fra|MainMenu|quit|QUIT FRA|0\r\n");

  ASSERT_EQ(Install("Same.ini"), ActionOutcome::Done);

  EXPECT_EQ(ReadBytes(game.MainArchive()), BuildContainer(plainMain, 9));
  EXPECT_EQ(ReadBytes(game.LanguageArchive("fra")), BuildContainer(plainFra, 9));
  EXPECT_EQ(ReadBytes(game.LanguageArchive("eng")), eng);
}

// The files change under the tool after the checks: a member of the French archive
// is gone when its pass begins.
TEST_F(InstallSequenceTest, HaltInALocalizedPassKeepsTheArchivesBeforeIt) {
  game.WithAsset("old.pkg", "old asset")
      .WithPendingFile("old.pkg", "new asset")
      .WithPackage("Late.ini",
                   "[Files]\r\nline1=old.pkg\r\n"
                   "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                   "[eng]\r\nline1=Menus.eng|MainMenu|Quit|Q eng|1\r\n"
                   "[fra]\r\nline1=CharNames.fra|Names|Char_Alpha|A fra|1\r\n"
                   "line2=Menus.fra|MainMenu|Quit|Q fra|1\r\n"
                   "[spa]\r\nline1=Menus.spa|MainMenu|Quit|Q spa|1\r\n",
                   "JPEG");
  const std::vector<Member> fraWithout = {SampleLanguageMembers("fra")[0]};
  host.hook = [&](std::string_view stage) {
    if (stage == "Editing the localized archive fra") {
      game.WithLanguageArchive("fra", fraWithout);
    }
  };
  const std::string main = ReadBytes(game.MainArchive());
  const std::string eng = ReadBytes(game.LanguageArchive("eng"));
  const std::string spa = ReadBytes(game.LanguageArchive("spa"));

  EXPECT_EQ(Install("Late.ini"), ActionOutcome::Halted);

  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, kMissingMember);
  EXPECT_EQ(host.messages[0].title, "Ini Structure Error!");
  EXPECT_EQ(host.messages[0].icon, Icon::Critical);
  EXPECT_EQ(host.stages.back(), "Editing the localized archive fra");
  EXPECT_EQ(ReadBytes(game.Assets() / "old.pkg"), "new asset");
  EXPECT_NE(ReadBytes(game.MainArchive()), main);
  EXPECT_NE(ReadBytes(game.LanguageArchive("eng")), eng);
  EXPECT_EQ(MembersByBaseName(DecodeArchiveFile(game.LanguageArchive("fra"))), fraWithout);
  EXPECT_EQ(ReadBytes(game.LanguageArchive("spa")), spa);
  // The current language's members, as far as they got, and the decompressed archive.
  const fs::path work = game.Root() / "dlc" / "temp";
  EXPECT_EQ(ReadBytes(work / "CharNames.fra"), "[Names]\r\nChar_Alpha=A fra\r\nChar_Beta=Beta fra");
  EXPECT_TRUE(fs::exists(game.Root() / "dlc" / "temp.dec"));
  // Not filed.
  EXPECT_TRUE(fs::exists(game.Pending() / "Late.ini"));
  EXPECT_TRUE(fs::exists(game.Pending() / "Late.ini.jpg"));
  EXPECT_FALSE(fs::exists(game.Installed() / "Late.ini"));
}

TEST_F(InstallSequenceTest, HaltInTheConfigurationPassKeepsTheMainArchive) {
  game.WithPackage("Late.ini",
                   "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                   "line2=MKInput.ini|Engine.PlayerInput|X|1|1\r\n");
  host.hook = [&](std::string_view stage) {
    if (stage == "Editing the configuration archive") {
      game.WithMainArchive({SampleMembers()[0], SampleMembers()[1]});
    }
  };
  const std::string swapped =
      BuildContainer(BuildPlainArchive(SampleHeader(), {SampleMembers()[0], SampleMembers()[1]}));

  EXPECT_EQ(Install("Late.ini"), ActionOutcome::Halted);

  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, kMissingMember);
  EXPECT_EQ(ReadBytes(game.MainArchive()), swapped);
  EXPECT_EQ(ReadBytes(game.Root() / "dlc" / "temp" / "mk9game.ini"),
            "[DefaultPlayer]\r\nName=Hero\r\n\r\n"
            "[Player.DownloadContentID]\r\nChar_Alpha=1\r\nChar_Beta=2\r\n\r\n"
            "[Player.Costumes]\r\nAlpha_Alt=1");
  EXPECT_TRUE(fs::exists(game.Root() / "dlc" / "temp.dec"));
  EXPECT_TRUE(fs::exists(game.Pending() / "Late.ini"));
}

}  // namespace
}  // namespace orvane::test
