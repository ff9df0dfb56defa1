/*
 * Tests the commands that work below the level of packages: editing the ID list, checking a
 * package file, and taking archives apart and putting them together. The ID tests use a sample
 * game folder, the others mostly plain temporary files. Results are compared with archives built
 * or decoded by the test helpers, so the program's own reader is not the only judge of what it
 * wrote. The last tests fix the exit status for usage errors, version and help.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/archive_builder.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from the sample archives, where Char_Alpha has ID 1 and Char_Beta has ID 2.
class IdsCommandsTest : public ::testing::Test {
 protected:
  IdsCommandsTest() { game.WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH); }

  CliResult Run(const std::vector<std::string>& args) { return RunCliIn(game.Root(), args); }

  GameBuilder game;
};

TEST_F(IdsCommandsTest, SetSavesAndListShowsTheNewOrder) {
  // IDs are padded with zeros to ten digits in the list, but the archive holds them without
  // padding, as the check on the member below shows.
  EXPECT_EQ(Run({"ids", "list"}).out, "0000000001=Char_Alpha\n0000000002=Char_Beta\n");

  // The first name is in another case and the second ID has a space before it. Both are accepted,
  // and the archive keeps its own spelling, Char_Alpha.
  const CliResult saved = Run({"ids", "set", "char_alpha=1005", "Char_Beta= 7"});
  ASSERT_EQ(saved.status, 0) << testing::PrintToString(saved);
  EXPECT_EQ(saved.out, "IDs Saved!\n");

  // The entries are ordered by number: 7 comes before 1005, although as unpadded text "1005" would
  // come first.
  EXPECT_EQ(Run({"ids", "list"}).out, "0000000007=Char_Beta\n0000001005=Char_Alpha\n");
  const auto members = MembersOf(game.MainArchive());
  // Stops the test here if the count is wrong, since the next check reads the second member by
  // index.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_NE(members[1].second.find("[Player.DownloadContentID]\r\nChar_Beta=7\r\n"
                                   "Char_Alpha=1005\r\n"),
            std::string::npos)
      << members[1].second;
}

// Edits are saved all together or not at all. Several cases put a good edit first, which must not
// reach the archive when a later one is refused.
TEST_F(IdsCommandsTest, RefusedEditsSaveNothing) {
  const std::string archive = ReadBytes(game.MainArchive());
  struct Case {
    std::vector<std::string> edits;
    std::string mentions;
    int status;  // 1: the list refuses the edit; 2: the line is not NAME=ID
  };
  // Char_Alpha=2 clashes with the ID that Char_Beta already has, while the second case gives two
  // names the same new ID. An ID that is not a number gives status 1, but an empty name or an
  // empty ID makes the line malformed and gives 2.
  const std::vector<Case> cases = {
      {{"Char_Alpha=2"}, "Duplicate ID", 1},
      {{"Char_Alpha=9", "Char_Beta=9"}, "Duplicate ID", 1},
      {{"Char_Alpha=5", "Nobody=3"}, "Nobody", 1},
      {{"Char_Alpha"}, "Char_Alpha", 2},
      {{"=5"}, "=5", 2},
      {{"Char_Alpha=five"}, "Char_Alpha", 1},
      {{"Char_Alpha=-1"}, "Char_Alpha", 1},
      {{"Char_Alpha="}, "Char_Alpha", 2},
      {{"Char_Alpha=5", "Char_Beta"}, "Char_Beta", 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"ids", "set"};
    args.insert(args.end(), c.edits.begin(), c.edits.end());
    const CliResult refused = Run(args);
    EXPECT_EQ(refused.status, c.status) << c.edits[0] << "\n" << testing::PrintToString(refused);
    EXPECT_NE(refused.err.find(c.mentions), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "") << c.edits[0];
    EXPECT_EQ(ReadBytes(game.MainArchive()), archive) << c.edits[0];
  }
}

TEST(PackageCheckCommand, PrintsThePackageAndItsProblems) {
  TempDir dir;
  const fs::path good = dir.path() / "Good.ini";
  // The two [ini] lines differ only in their last field: 1 is shown as set and 0 as append. In the
  // [Patch] line the third field adds -lzo to the patch.
  WriteBytes(good,
             "[Description]\r\nline1=Words\r\n[Patch]\r\nline1=a.pkg|b.pkg|1\r\n"
             "[ini]\r\nline1=mk9game.ini|S|K|V|1\r\nline2=mk9game.ini|S|K|V|0\r\n"
             "AddID=Char_Gamma\r\n[eng]\r\nline1=Menus.eng|New|K|V|MainMenu|2\r\n");
  const CliResult ok = RunCli({"package", "check", good.string()});
  EXPECT_EQ(ok.status, 0) << testing::PrintToString(ok);
  EXPECT_EQ(ok.err, "");
  for (const char* shown :
       {"[Patch]\n  line1=a.pkg|b.pkg|1    <patch a.pkg -> b.pkg, -lzo>\n",
        "  line1=mk9game.ini|S|K|V|1    <set>\n  line2=mk9game.ini|S|K|V|0    <append>\n",
        "  AddID=Char_Gamma\n", "[eng]\n  line1=Menus.eng|New|K|V|MainMenu|2    <anchored>\n",
        "[Description]\n  Words\n"}) {
    EXPECT_NE(ok.out.find(shown), std::string::npos) << shown << "\n---\n" << ok.out;
  }

  const fs::path bad = dir.path() / "Bad.ini";
  // Each faulty line lacks fields: the patch has one name instead of two, [ini] line2 stops after
  // the key, and the [fra] line has five fields where the good [eng] line above has six.
  WriteBytes(bad,
             "[Patch]\r\nline1=a.pkg\r\n[ini]\r\nline1=mk9game.ini|S|K|V|1\r\n"
             "line2=mk9game.ini|S|K\r\n[fra]\r\nline1=Menus.fra|A|B|C|2\r\n");
  const CliResult problems = RunCli({"package", "check", bad.string()});
  EXPECT_EQ(problems.status, 1);
  // The package is still printed when it has problems; these go to standard error, and all three
  // must be named in one run.
  EXPECT_NE(problems.out.find("[ini]\n"), std::string::npos) << problems.out;
  for (const char* named : {"Bad.ini", "[Patch] line1", "[ini] line2", "[fra] line1"}) {
    EXPECT_NE(problems.err.find(named), std::string::npos) << named << "\n" << problems.err;
  }

  EXPECT_EQ(RunCli({"package", "check", (dir.path() / "None.ini").string()}).status, 1);
}

// Goes from container to plain archive to member files and back. Each stage reads what an earlier
// one wrote, so the order matters, and a failed stage ends the test.
TEST(ArchiveCommands, RoundTripOfAContainer) {
  TempDir dir;
  const fs::path container = dir.path() / "coalesced.ini";
  const std::string plain = BuildPlainArchive(SampleHeader(), SampleMembers());
  WriteBytes(container, BuildContainer(plain));
  const std::string p = dir.path().string() + "/";

  ASSERT_EQ(RunCli({"archive", "decompress", container.string(), p + "plain"}).status, 0);
  EXPECT_EQ(ReadBytes(p + "plain"), plain);

  const CliResult unpacked = RunCli({"archive", "unpack", p + "plain", p + "members"});
  ASSERT_EQ(unpacked.status, 0) << testing::PrintToString(unpacked);
  // unpack prints the path prefix of the members, because the extracted file names no longer carry
  // it.
  EXPECT_EQ(unpacked.out, "\\BuildCachePC\\Config\\\n");
  EXPECT_EQ(ReadBytes(p + "members/header"), SampleHeader());
  EXPECT_EQ(ReadBytes(p + "members/MKInput.ini"), SampleMembers()[2].second);

  ASSERT_EQ(RunCli({"archive", "pack", p + "members", p + "repacked"}).status, 0);
  // Without --prefix, pack has to arrive at the same prefix and member order as the sample, or the
  // bytes would differ.
  EXPECT_EQ(ReadBytes(p + "repacked"), plain);
  ASSERT_EQ(RunCli({"archive", "pack", p + "members", p + "other", "--prefix", "\\X\\"}).status, 0);
  EXPECT_EQ(ReadBytes(p + "other"), BuildPlainArchive(SampleHeader(), SampleMembers(), "\\X\\"));

  ASSERT_EQ(RunCli({"archive", "compress", p + "repacked", p + "again"}).status, 0);
  // Compares the decoded contents and not the compressed bytes, since different compressed data
  // can hold the same archive.
  EXPECT_EQ(DecodeContainerForTest(ReadBytes(p + "again")), plain);

  // Keeps only the first 20 bytes of the container, so its data breaks off early.
  WriteBytes(p + "damaged", ReadBytes(container).substr(0, 20));
  const CliResult damaged = RunCli({"archive", "decompress", p + "damaged", p + "out"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err, "");
}

// Without paths the stages work on fixed names directly in the game folder; only
// unpack writes under "dlc".
TEST(ArchiveCommands, FixedPathsWhenLeftOut) {
  TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "dlc");
  const std::string plain = BuildPlainArchive("H", {{"a.ini", "[A]"}, {"b.ini", "[B]"}});
  WriteBytes(root / "coalesced.ini", BuildContainer(plain));

  ASSERT_EQ(RunCliIn(root, {"archive", "decompress"}).status, 0);
  EXPECT_EQ(ReadBytes(root / "temp.dec"), plain);

  // decompress left its result in temp.dec, so the plain archive is put under the name "coalesced"
  // separately before the next stages run.
  WriteBytes(root / "coalesced", plain);
  const CliResult unpacked = RunCliIn(root, {"archive", "unpack"});
  ASSERT_EQ(unpacked.status, 0) << testing::PrintToString(unpacked);
  EXPECT_EQ(ReadBytes(root / "dlc" / "temp" / "a.ini"), "[A]");
  EXPECT_EQ(ReadBytes(root / "dlc" / "temp" / "header"), "H");

  ASSERT_EQ(RunCliIn(root, {"archive", "compress"}).status, 0);
  EXPECT_EQ(DecodeContainerForTest(ReadBytes(root / "coalesced.new")), plain);

  // pack takes its members from "temp" in the game folder, not from "dlc/temp" where unpack wrote.
  // The result therefore holds c.ini alone, and its header is empty because this folder has no
  // header file.
  fs::create_directories(root / "temp");
  WriteBytes(root / "temp" / "c.ini", "[C]");
  ASSERT_EQ(RunCliIn(root, {"archive", "pack"}).status, 0);
  EXPECT_EQ(ReadBytes(root / "coalesced"), BuildPlainArchive("", {{"c.ini", "[C]"}}));
}

TEST(UsageErrors, GiveStatusTwo) {
  // The timeout cases end in the valid command "list", so the value of the option is the only
  // thing that can be wrong: zero, a word and a fraction.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"info"},
      {"install"},
      {"uninstall"},
      {"uninstall", "A.ini", "--bogus"},
      {"ids"},
      {"ids", "set"},
      {"package", "check"},
      {"archive"},
      {"archive", "squash"},
      {"list", "extra"},
      {"--game"},
      {"--tool-timeout", "0", "list"},
      {"--tool-timeout", "soon", "list"},
      {"--tool-timeout", "1.5", "list"},
  };
  for (const auto& args : cases) {
    const CliResult usage = RunCli(args);
    // The first case has no arguments at all, so the failure message must not index into an empty
    // list.
    EXPECT_EQ(usage.status, 2) << (args.empty() ? "(none)" : args[0]) << " "
                               << (args.size() > 1 ? args[1] : "");
    EXPECT_NE(usage.err, "");
  }
}

TEST(UsageErrors, VersionAndHelpGiveStatusZero) {
  const CliResult version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  // Checks that the text starts with the program's name, leaving the version number open.
  EXPECT_EQ(version.out.rfind("orvane-dlc ", 0), 0u) << version.out;
  const CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command :
       {"list", "info", "install", "uninstall", "ids", "package", "archive", "--tool-timeout"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace orvane::test
