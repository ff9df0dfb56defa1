#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/install_package.h"
#include "platform/error.h"
#include "support/game_builder.h"

// The order of the install's steps, and what a change under it leaves behind.
namespace orvane::test {
namespace {

namespace fs = std::filesystem;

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
  EXPECT_EQ(MembersOf(game.MainArchive()), expected);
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

// Another program changes an archive while the install edits its copy in memory:
// the install stops before its commit, changes nothing and leaves the other
// program's archive; run again, it installs.
TEST_F(InstallSequenceTest, AnArchiveChangedMeanwhileStopsTheInstallBeforeAnyChange) {
  const char* stages[] = {"Placing shipped files", "Editing the configuration archive",
                          "Editing the localized archive fra"};
  for (const char* stage : stages) {
    GameBuilder fresh;
    fresh.WithSampleArchives()
        .WithAsset("old.pkg", "old asset")
        .WithPendingFile("old.pkg", "new asset")
        .WithPackage("Late.ini",
                     "[Files]\r\nline1=old.pkg\r\n"
                     "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                     "[eng]\r\nline1=Menus.eng|MainMenu|Quit|Q eng|1\r\n"
                     "[fra]\r\nline1=CharNames.fra|Names|Char_Alpha|A fra|1\r\n"
                     "line2=Menus.fra|MainMenu|Quit|Q fra|1\r\n",
                     "JPEG");
    ArchiveCycle freshCycle(fresh.Game());
    HookHost watcher;
    const std::vector<Member> fraWithout = {SampleLanguageMembers("fra")[0]};
    const std::string original = ReadBytes(fresh.LanguageArchive("fra"));
    watcher.hook = [&](std::string_view reported) {
      if (reported == stage) fresh.WithLanguageArchive("fra", fraWithout);
    };
    fresh.WithLanguageArchive("fra", fraWithout);
    const FolderSnapshot changed = SnapshotFolder(fresh.Root());
    WriteBytes(fresh.LanguageArchive("fra"), original);

    try {
      static_cast<void>(InstallPackage(freshCycle, watcher, fresh.Pending() / "Late.ini"));
      ADD_FAILURE() << stage << ": the install went on";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("coalesced.fra"), std::string::npos) << e.what();
    }
    EXPECT_EQ(SnapshotFolder(fresh.Root()), changed) << stage;
    EXPECT_TRUE(watcher.said.empty()) << stage;

    WriteBytes(fresh.LanguageArchive("fra"), original);
    watcher.hook = nullptr;
    EXPECT_EQ(InstallPackage(freshCycle, watcher, fresh.Pending() / "Late.ini"),
              ActionOutcome::Done)
        << stage;
    EXPECT_EQ(ReadBytes(fresh.Assets() / "old.pkg"), "new asset") << stage;
  }
}

}  // namespace
}  // namespace orvane::test
