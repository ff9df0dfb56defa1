// The game's own files through installs, removals, a game update and a restore:
// verify, restore-originals, and removals that give the shipped bytes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Three packages over one archive member each and more: Alpha replaces an asset of
// the game and sets a key, Beta edits another member and a localized archive, Gamma
// changes the member Alpha changed and adds an asset.
const char* const kAlpha =
    "[Files]\r\nline1=hero.bin\r\n"
    "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Alpha|1\r\n";
const char* const kBeta =
    "[ini]\r\nline1=DefaultEngine.ini|Engine.Engine|MaxSmoothedFrameRate|120|1\r\n"
    "[eng]\r\nline1=text.int|Menu|Title|Beta Edition|1\r\n";
const char* const kGammaFiles =
    "[Files]\r\nline1=gamma.bin\r\n"
    "[ini]\r\nline1=mk9game.ini|Player.DownloadContentID|Char_Gamma|3|1\r\n";
const char* const kPackages[] = {"Alpha", "Beta", "Gamma"};

// Members out of the order a folder listing gives, as the game's archives hold them:
// a cycle that packs in listing order cannot give these bytes back.
std::vector<Member> MainMembers(std::string_view input = "Bindings=(Name=\"Jump\")") {
  return {
      {"mk9game.ini",
       "[DefaultPlayer]\r\nName=Player\r\n\r\n[Player.DownloadContentID]\r\nChar_Alpha=1"},
      {"MKInput.ini", "[Engine.PlayerInput]\r\n" + std::string(input)},
      {"DefaultEngine.ini", "[Engine.Engine]\r\nMaxSmoothedFrameRate=60"},
  };
}

class OriginalsCliTest : public ::testing::Test {
 protected:
  OriginalsCliTest() {
    game.WithMainArchive(MainMembers())
        .WithLanguageArchive("eng",
                             {{"zz.int", "[A]\r\nB=C"}, {"text.int", "[Menu]\r\nTitle=Game"}})
        .WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH)
        .WithAsset("hero.bin", "the game's hero")
        .WithAsset("stage.bin", "the game's stage")
        .WithPendingFile("hero.bin", "Alpha's hero")
        .WithPendingFile("gamma.bin", "Gamma's asset")
        .WithPackage("Alpha.ini", kAlpha)
        .WithPackage("Beta.ini", kBeta)
        .WithPackage("Gamma.ini", kGammaFiles);
    fresh = GameFiles();
  }

  CliResult Run(const std::vector<std::string>& args) { return RunCliIn(game.Root(), args); }

  void InstallAll() {
    for (const char* name : kPackages) {
      const CliResult r = Run({"install", name});
      ASSERT_EQ(r.status, 0) << testing::PrintToString(r);
    }
  }

  // Every file outside dlc/ with its bytes.
  std::map<std::string, std::string> GameFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(game.Root())) {
      const std::string name = entry.path().lexically_relative(game.Root()).generic_string();
      if (name.rfind("dlc", 0) == 0 || !entry.is_regular_file()) continue;
      files[name] = ReadBytes(entry.path());
    }
    return files;
  }

  // The verify lines of the files not as installed: "STATE<TAB>FILE<TAB>PACKAGES".
  std::vector<std::string> NotAsInstalled(const CliResult& r) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < r.out.size()) {
      const std::size_t end = r.out.find('\n', at);
      const std::string line = r.out.substr(at, end - at);
      at = end == std::string::npos ? r.out.size() : end + 1;
      if (line.rfind("as-installed\t", 0) != 0 && line.rfind("originals\t", 0) != 0) {
        std::string shown = line;
        for (char& c : shown) {
          if (c == '\\') c = '/';
        }
        lines.push_back(shown);
      }
    }
    return lines;
  }

  GameBuilder game;
  std::map<std::string, std::string> fresh;
};

// In any order of removal, the last package to come off a file gives back the very
// bytes the game shipped, archives included.
TEST_F(OriginalsCliTest, RemovingEveryPackageGivesTheShippedFilesBack) {
  const std::vector<std::vector<const char*>> orders = {
      {"Gamma", "Beta", "Alpha"}, {"Alpha", "Beta", "Gamma"}, {"Beta", "Alpha", "Gamma"}};
  for (const auto& order : orders) {
    SCOPED_TRACE(std::string(order[0]) + " first");
    InstallAll();
    EXPECT_NE(GameFiles(), fresh);
    // Each installed package is kept whole: its file and what it ships.
    const fs::path kept = game.Root() / "dlc" / ".orvane" / "packages";
    EXPECT_EQ(ReadBytes(kept / "Alpha.ini" / "Alpha.ini"), kAlpha);
    EXPECT_EQ(ReadBytes(kept / "Alpha.ini" / "hero.bin"), "Alpha's hero");
    EXPECT_EQ(ReadBytes(kept / "Gamma.ini" / "gamma.bin"), "Gamma's asset");
    const CliResult checked = Run({"verify"});
    EXPECT_EQ(checked.status, 0) << testing::PrintToString(checked);
    EXPECT_NE(checked.out.find("as-installed\tconfig"), std::string::npos)
        << testing::PrintToString(checked);
    // The space of the originals kept: the two archives and the asset Alpha replaced.
    const std::string space = "originals\t3 files, " +
                              std::to_string(fresh["config/coalesced.ini"].size() +
                                             fresh["localization/coalesced.eng"].size() +
                                             fresh["asset/hero.bin"].size()) +
                              " bytes\n";
    EXPECT_TRUE(checked.out.ends_with(space)) << checked.out;
    EXPECT_TRUE(Run({"info", "Alpha"}).out.ends_with(space));
    for (const char* name : order) {
      const CliResult r = Run({"uninstall", name});
      ASSERT_EQ(r.status, 0) << testing::PrintToString(r);
    }
    EXPECT_EQ(GameFiles(), fresh);
    EXPECT_FALSE(fs::exists(game.Root() / "dlc" / ".orvane" / "packages" / "Alpha.ini"));
    const CliResult after = Run({"verify"});
    EXPECT_EQ(after.status, 0) << testing::PrintToString(after);
  }
  // Kept once, never as a second name of the game's file.
  const fs::path kept = game.Root() / "dlc" / ".orvane" / "originals" / "config" / "coalesced.ini";
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(ReadBytes(kept), fresh["config/coalesced.ini"]);
  EXPECT_EQ(fs::hard_link_count(kept), 1u);
  EXPECT_EQ(fs::hard_link_count(game.MainArchive()), 1u);
}

// The character sorter is the tool too: what it saves is no change from outside, and
// it keeps the archive's original before it first changes it.
TEST_F(OriginalsCliTest, TheSortersSaveIsNoChangeFromOutside) {
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "under packages" : "no package installed");
    if (installed) InstallAll();
    const CliResult set = Run({"ids", "set", "Char_Alpha=" + std::string(installed ? "8" : "7")});
    ASSERT_EQ(set.status, 0) << testing::PrintToString(set);
    const CliResult r = Run({"verify"});
    EXPECT_EQ(r.status, 0) << testing::PrintToString(r);
  }
  const fs::path kept = game.Root() / "dlc" / ".orvane" / "originals" / "config" / "coalesced.ini";
  EXPECT_EQ(ReadBytes(kept), fresh["config/coalesced.ini"]);
}

// A game update under three packages: an archive member and an asset replaced.
TEST_F(OriginalsCliTest, VerifyNamesExactlyWhatTheUpdateChanged) {
  InstallAll();
  game.WithMainArchive(MainMembers("Bindings=(Name=\"Jump\",Command=\"Up\")"));
  game.WithAsset("stage.bin", "the updated stage");
  // A file a package placed, changed by hand, and one deleted.
  game.WithAsset("gamma.bin", "edited by hand");
  fs::remove(game.Assets() / "hero.bin");

  const CliResult r = Run({"verify"});
  EXPECT_EQ(r.status, 1) << testing::PrintToString(r);
  const std::vector<std::string> expected = {
      // The updated archive lacks the packages' edits as well as holding a new member.
      "changed\tconfig/coalesced.ini\tAlpha.ini,Beta.ini,Gamma.ini\t"
      "mk9game.ini,DefaultEngine.ini,MKInput.ini",
      "missing\tasset/hero.bin\tAlpha.ini",
      "changed\tasset/gamma.bin\tGamma.ini",
  };
  std::vector<std::string> got = NotAsInstalled(r);
  // stage.bin: no package changed it and no original of it is kept; not checked.
  EXPECT_EQ(got, expected) << testing::PrintToString(r);
  EXPECT_NE(r.out.find("as-installed\tlocalization"), std::string::npos)
      << testing::PrintToString(r);
}

// The update of the test above, then reapply: the packages' edits and files stand on
// the updated files, and removing every package gives the updated files back.
TEST_F(OriginalsCliTest, ReapplyPutsThePackagesOntoTheUpdatedFiles) {
  InstallAll();
  GameBuilder updated;
  updated.WithMainArchive(MainMembers("Bindings=(Name=\"Jump\",Command=\"Up\")"))
      .WithAsset("hero.bin", "the updated hero");
  WriteBytes(game.MainArchive(), ReadBytes(updated.MainArchive()));
  game.WithAsset("hero.bin", "the updated hero");
  std::map<std::string, std::string> afterUpdate = fresh;
  afterUpdate["config/coalesced.ini"] = ReadBytes(updated.MainArchive());
  afterUpdate["asset/hero.bin"] = "the updated hero";

  const CliResult plan = Run({"reapply", "--dry-run"});
  ASSERT_EQ(plan.status, 0) << testing::PrintToString(plan);
  EXPECT_NE(plan.out.find("config"), std::string::npos) << plan.out;
  EXPECT_EQ(Run({"verify"}).status, 1);

  const CliResult r = Run({"reapply"});
  ASSERT_EQ(r.status, 0) << testing::PrintToString(r);
  const CliResult checked = Run({"verify"});
  EXPECT_EQ(checked.status, 0) << testing::PrintToString(checked);
  // Once more: nothing to do, and no failure.
  const CliResult again = Run({"reapply"});
  EXPECT_EQ(again.status, 0) << testing::PrintToString(again);
  EXPECT_NE(again.out.find("there is nothing to re-apply"), std::string::npos);
  // Each package's edit in the updated archive, with the update's own change.
  const std::string player = MemberOf(game.MainArchive(), "mk9game.ini");
  EXPECT_NE(player.find("Name=Alpha"), std::string::npos) << player;
  EXPECT_NE(player.find("Char_Gamma=3"), std::string::npos) << player;
  EXPECT_NE(MemberOf(game.MainArchive(), "DefaultEngine.ini").find("MaxSmoothedFrameRate=120"),
            std::string::npos);
  EXPECT_EQ(MemberOf(game.MainArchive(), "MKInput.ini"),
            "[Engine.PlayerInput]\r\nBindings=(Name=\"Jump\",Command=\"Up\")");
  EXPECT_EQ(ReadBytes(game.Assets() / "hero.bin"), "Alpha's hero");

  for (const char* name : {"Gamma", "Alpha", "Beta"}) {
    const CliResult off = Run({"uninstall", name});
    ASSERT_EQ(off.status, 0) << testing::PrintToString(off);
  }
  EXPECT_EQ(GameFiles(), afterUpdate);
}

// A package whose edited member the update took away no longer fits: it is named and
// left pending, the others are re-applied.
TEST_F(OriginalsCliTest, APackageThatNoLongerFitsIsNamedAndLeftPending) {
  InstallAll();
  std::vector<Member> members = MainMembers();
  members.erase(members.begin() + 2);  // DefaultEngine.ini, which Beta edits
  GameBuilder updated;
  updated.WithMainArchive(members);
  WriteBytes(game.MainArchive(), ReadBytes(updated.MainArchive()));

  const CliResult r = Run({"reapply"});
  ASSERT_EQ(r.status, 0) << testing::PrintToString(r);
  EXPECT_NE(r.err.find("Beta.ini no longer fits the updated game: the member DefaultEngine.ini"),
            std::string::npos)
      << testing::PrintToString(r);
  EXPECT_EQ(Run({"list"}).out, "pending\tBeta.ini\ninstalled\tAlpha.ini\ninstalled\tGamma.ini\n");
  EXPECT_EQ(Run({"verify"}).status, 0);
  // Beta's edit of the localized archive came off with it.
  EXPECT_EQ(ReadBytes(game.LanguageArchive("eng")), fresh["localization/coalesced.eng"]);
  EXPECT_NE(MemberOf(game.MainArchive(), "mk9game.ini").find("Name=Alpha"), std::string::npos);
}

TEST_F(OriginalsCliTest, RestoreOriginalsGivesTheShippedFilesBack) {
  struct Case {
    const char* label;
    bool damageRecords;
  };
  for (const Case& c : {Case{"records as written", false}, Case{"records damaged", true}}) {
    SCOPED_TRACE(c.label);
    InstallAll();
    if (c.damageRecords) {
      for (const auto& entry : fs::directory_iterator(game.Root() / "dlc" / ".orvane")) {
        if (entry.path().extension() == ".record") WriteBytes(entry.path(), "not a record");
      }
    }
    const CliResult r = Run({"restore-originals"});
    ASSERT_EQ(r.status, 0) << testing::PrintToString(r);
    EXPECT_NE(r.out.find("The game's originals are restored."), std::string::npos)
        << testing::PrintToString(r);
    std::map<std::string, std::string> now = GameFiles();
    if (c.damageRecords) {
      // Without records, an asset a package added cannot be told from the game's.
      EXPECT_EQ(now["asset/gamma.bin"], "Gamma's asset");
      now.erase("asset/gamma.bin");
      fs::remove(game.Assets() / "gamma.bin");
      // What stood over an original is kept aside, not lost.
      EXPECT_EQ(ReadBytes(game.Root() / "dlc" / ".orvane" / "damaged" / "asset" / "hero.bin"),
                "Alpha's hero");
      fs::remove_all(game.Root() / "dlc" / ".orvane" / "damaged");
    }
    EXPECT_EQ(now, fresh);
    const CliResult list = Run({"list"});
    EXPECT_EQ(list.out, "pending\tAlpha.ini\npending\tBeta.ini\npending\tGamma.ini\n")
        << testing::PrintToString(list);
  }
}

}  // namespace
}  // namespace orvane::test
