#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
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

// Another program changes an archive while the removal works on its copy: the
// removal stops before its commit with nothing changed (the game's kept assets stay
// kept), and run again it puts everything back.
TEST_F(RemovalSequenceTest, AnArchiveChangedMeanwhileStopsTheRemovalBeforeAnyChange) {
  const char* stages[] = {"Removing patched assets 1 of 1", "Reverting the configuration archive",
                          "Reverting the localized archive fra"};
  for (const char* stage : stages) {
    GameBuilder fresh;
    fresh.WithSampleArchives();
    const fs::path kept = fresh.Root() / "dlc" / "backup" / "Pack.ini";
    fresh.WithAsset("b.pkg", "patched b")
        .WithAsset("old.pkg", "the package's old")
        .WithInstalledFile("Pack.ini",
                           "[Patch]\r\nline1=a.pkg|b.pkg\r\n"
                           "[Files]\r\nline1=old.pkg\r\n"
                           "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Player|1\r\n"
                           "[fra]\r\nline1=CharNames.fra|Names|Char_Alpha|Alpha fra\r\n")
        .WithInstalledFile("Pack.ini.jpg", "jpeg");
    WriteBytes(kept / "b.pkg", "the game's b");
    WriteBytes(kept / "old.pkg", "the game's old");
    ArchiveCycle freshCycle(fresh.Game());
    HookHost watcher;
    const std::vector<Member> fraWithout = {SampleLanguageMembers("fra")[0]};
    const std::string original = ReadBytes(fresh.LanguageArchive("fra"));
    fresh.WithLanguageArchive("fra", fraWithout);
    const FolderSnapshot changed = SnapshotFolder(fresh.Root());
    WriteBytes(fresh.LanguageArchive("fra"), original);
    watcher.hook = [&](std::string_view reported) {
      if (reported == stage) fresh.WithLanguageArchive("fra", fraWithout);
    };
    const Path package = fresh.Installed() / "Pack.ini";

    EXPECT_THROW(
        static_cast<void>(UninstallPackage(freshCycle, watcher, package, RemovalScope::Everything)),
        Error)
        << stage;
    EXPECT_EQ(SnapshotFolder(fresh.Root()), changed) << stage;

    WriteBytes(fresh.LanguageArchive("fra"), original);
    watcher.hook = nullptr;
    ASSERT_EQ(UninstallPackage(freshCycle, watcher, package, RemovalScope::Everything),
              ActionOutcome::Done)
        << stage;
    EXPECT_EQ(ReadBytes(fresh.Assets() / "b.pkg"), "the game's b");
    EXPECT_EQ(ReadBytes(fresh.Assets() / "old.pkg"), "the game's old");
    EXPECT_EQ(ReadBytes(fresh.Pending() / "old.pkg"), "the package's old");
    EXPECT_FALSE(fs::exists(kept));
  }
}

}  // namespace
}  // namespace orvane::test
