/*
 * Drives the package commands from the outside: a sample game folder is built on disk, the program
 * is run on it, and the exit status, both output streams and the files left behind are checked.
 * The fixture supplies two pending packages, and the tests add more files or packages before they
 * act. Refusals are checked mostly by comparing snapshots of the folder from before and after the
 * command, so a snapshot must be taken once the setup is complete. Throughout, status 0 is
 * success, 1 a refused or failed operation and 2 a usage error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/game_builder.h"
#include "platform/game_folder.h"
#include "support/tool_double.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Written with LF line ends: the install rewrites the file with CRLF first.
const std::string kLfPackage =
    "[Description]\nline1=Gamma joins\\nthe roster\nline2=Second line\n"
    "[Files]\nline1=shipped.bin\n"
    "[ini]\nline1=mk9game.ini|Player.DownloadContentID|Char_Gamma|3|1\n";

// Takes one member out of the archive on disk, so that a test can search its ini text instead of
// the packed bytes.
std::string Mk9Game(const fs::path& archive) { return MemberOf(archive, "mk9game.ini"); }

// GoogleTest makes a new fixture object for each test, so a package installed in one test is not
// installed in the next.
class PackageCommandsTest : public ::testing::Test {
 protected:
  // Gamma.ini brings a file to move, a key to add and a preview picture, while alpha.ini has
  // nothing but a description. The lowercase name also matters: it shows how the lists are sorted.
  PackageCommandsTest() {
    game.WithSampleArchives()
        .WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH)
        .WithPendingFile("shipped.bin", "shipped")
        .WithPackage("Gamma.ini", kLfPackage, "JPEG")
        .WithPackage("alpha.ini", "[Description]\r\nline1=Alpha\r\n");
  }

  CliResult Run(const std::vector<std::string>& args) { return RunCliIn(game.Root(), args); }

  GameBuilder game;
};

// Follows one package through a full cycle. The state after the uninstall must match the state
// before the install, down to the bytes of the archive.
TEST_F(PackageCommandsTest, InstallThenUninstallMovesThePackageAndItsFiles) {
  // Has to be read before the first install, as the last check compares the archive with it.
  const std::string archiveBefore = ReadBytes(game.MainArchive());
  // alpha.ini comes before Gamma.ini, so the order ignores case; by byte value "G" (0x47) would
  // come before "a" (0x61).
  EXPECT_EQ(Run({"list"}).out, "pending\talpha.ini\npending\tGamma.ini\n");

  const CliResult installed = Run({"install", "Gamma.ini"});
  ASSERT_EQ(installed.status, 0) << testing::PrintToString(installed);
  EXPECT_EQ(installed.out, "Gamma.ini Installed!\n");
  // Progress is for a terminal; standard error here is a file.
  EXPECT_EQ(installed.err, "");
  EXPECT_EQ(Run({"list"}).out, "pending\talpha.ini\ninstalled\tGamma.ini\n");
  // The file is moved and not copied: it must be among the assets and, by the next check, gone
  // from the pending folder.
  EXPECT_EQ(ReadBytes(game.Assets() / "shipped.bin"), "shipped");
  EXPECT_FALSE(fs::exists(game.Pending() / "shipped.bin"));
  EXPECT_EQ(ReadBytes(game.Installed() / "Gamma.ini.jpg"), "JPEG");
  // The package was written with LF alone, so finding CR LF here proves that its line ends were
  // rewritten by the time it reached the installed folder.
  EXPECT_NE(ReadBytes(game.Installed() / "Gamma.ini").find("[Files]\r\nline1=shipped.bin\r\n"),
            std::string::npos);
  // The sample member ends this section's entries with Char_Beta=2, and the new key has to follow
  // directly after it.
  EXPECT_NE(Mk9Game(game.MainArchive()).find("Char_Beta=2\r\nChar_Gamma=3\r\n"), std::string::npos);

  const CliResult removed = Run({"uninstall", "Gamma.ini"});
  ASSERT_EQ(removed.status, 0) << testing::PrintToString(removed);
  EXPECT_EQ(removed.out, "Gamma.ini UnInstalled!\n");
  EXPECT_EQ(Run({"list"}).out, "pending\talpha.ini\npending\tGamma.ini\n");
  // The uninstall takes the shipped file and the preview back to the pending folder, so the
  // package could be installed again.
  EXPECT_EQ(ReadBytes(game.Pending() / "shipped.bin"), "shipped");
  EXPECT_FALSE(fs::exists(game.Assets() / "shipped.bin"));
  EXPECT_EQ(ReadBytes(game.Pending() / "Gamma.ini.jpg"), "JPEG");
  EXPECT_FALSE(fs::exists(game.Installed() / "Gamma.ini"));
  // The entry the install added is gone again, and nothing else changed.
  EXPECT_EQ(ReadBytes(game.MainArchive()), archiveBefore);
}

// With --files-only the uninstall moves the files back but leaves Char_Gamma in the archive.
TEST_F(PackageCommandsTest, FilesOnlyRemovalLeavesTheArchiveEdits) {
  ASSERT_EQ(Run({"install", "Gamma.ini"}).status, 0);
  // Read after the install, unlike in the test above: the edited archive is the one that must stay
  // unchanged.
  const std::string archive = ReadBytes(game.MainArchive());

  const CliResult removed = Run({"uninstall", "Gamma.ini", "--files-only"});
  ASSERT_EQ(removed.status, 0) << testing::PrintToString(removed);
  EXPECT_EQ(removed.out, "Gamma.ini UnInstalled!\n");
  EXPECT_EQ(ReadBytes(game.MainArchive()), archive);
  EXPECT_EQ(ReadBytes(game.Pending() / "shipped.bin"), "shipped");
}

TEST_F(PackageCommandsTest, InfoShowsTheDescriptionAndThePreview) {
  // The name is typed in capitals, yet the preview path below shows the file's own spelling,
  // Gamma.ini.jpg.
  const CliResult pending = Run({"info", "GAMMA.INI"});
  ASSERT_EQ(pending.status, 0) << testing::PrintToString(pending);
  // The two characters "\n" inside line1 become a real line break, and line2 starts a line of its
  // own. That makes three lines of description from two entries, then an empty line and the
  // preview.
  EXPECT_EQ(pending.out, "Gamma joins\nthe roster\nSecond line\n\npreview\t" +
                             (game.Pending() / "Gamma.ini.jpg").string() + "\n");

  // Once installed, alpha.ini is no longer pending, so this shows that info finds packages in the
  // installed folder too. Without a picture the preview reads "none".
  ASSERT_EQ(Run({"install", "alpha.ini"}).status, 0);
  EXPECT_EQ(Run({"info", "alpha.ini"}).out, "Alpha\n\npreview\tnone\n");

  const CliResult missing = Run({"info", "Nobody.ini"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Nobody.ini"), std::string::npos) << missing.err;
}

// One sequence of installs on one key: Gamma.ini sets it, Delta.ini takes it over, and then both
// are removed, the later one first. Each step relies on the state the one before it left.
TEST_F(PackageCommandsTest, InfoAndOwnerSayWhatTheInstallRecordHolds) {
  ASSERT_EQ(Run({"install", "Gamma.ini"}).status, 0);
  const CliResult info = Run({"info", "Gamma.ini"});
  ASSERT_EQ(info.status, 0) << testing::PrintToString(info);
  // The size comes from the bytes of shipped.bin: "shipped" has 7. The check stops before the
  // checksum's value, so only its label is fixed here.
  EXPECT_NE(info.out.find("record\tasset\tshipped.bin\tshipped, 7 bytes, CRC-32 "),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("record\tkey\tcoalesced.ini:mk9game.ini:Player.DownloadContentID:"
                          "Char_Gamma\t= 3, new\n"),
            std::string::npos)
      << info.out;

  // Section and key are written in another case than in the package, so the lookup has to ignore
  // case.
  const std::string key = "coalesced.ini:mk9game.ini:player.downloadcontentid:CHAR_GAMMA";
  const CliResult owner = Run({"owner", key});
  ASSERT_EQ(owner.status, 0) << testing::PrintToString(owner);
  EXPECT_TRUE(owner.out.starts_with("Gamma.ini\tkey\t")) << owner.out;
  // An asset by its name, or by its path from the game folder with either separator.
  for (const char* asset : {"SHIPPED.bin", "asset/shipped.bin", "asset\\Shipped.bin"}) {
    // The answer names the asset as the package spells it, whichever spelling was asked for.
    EXPECT_TRUE(Run({"owner", asset}).out.starts_with("Gamma.ini\tasset\tshipped.bin")) << asset;
  }
  // Nothing owns it: a failure, said on standard error.
  const CliResult nobody =
      Run({"owner", "coalesced.ini:mk9game.ini:Player.DownloadContentID:Char_Alpha"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_EQ(nobody.out, "");
  EXPECT_EQ(nobody.err,
            "No installed package changed "
            "coalesced.ini:mk9game.ini:Player.DownloadContentID:Char_Alpha.\n");

  // Another package on the same key: the plan lists it, the install warns and goes on.
  game.WithPackage("Delta.ini",
                   "[ini]\r\nline1=mk9game.ini|Player.DownloadContentID|Char_Gamma|4|1\r\n");
  // The dry run and the real install must describe the overlap in the same words, so both checks
  // share this text.
  const std::string overlap = "the key " + std::string("coalesced.ini:mk9game.ini:") +
                              "Player.DownloadContentID:Char_Gamma, which Gamma.ini set";
  // The dry run reports the overlap on standard output as part of the plan; the install below
  // reports it as a warning on standard error and still ends with status 0.
  const CliResult plan = Run({"install", "--dry-run", "Delta.ini"});
  EXPECT_NE(plan.out.find("takes over " + overlap + "\n"), std::string::npos) << plan.out;
  const CliResult delta = Run({"install", "Delta.ini"});
  EXPECT_EQ(delta.status, 0) << testing::PrintToString(delta);
  EXPECT_NE(delta.err.find(overlap), std::string::npos) << delta.err;
  // The package that set the key last is its owner, even though Gamma.ini is still installed.
  EXPECT_TRUE(Run({"owner", key}).out.starts_with("Delta.ini\tkey\t"));
  ASSERT_EQ(Run({"uninstall", "Delta.ini"}).status, 0);

  ASSERT_EQ(Run({"uninstall", "Gamma.ini"}).status, 0);
  // With both packages gone the asset has no owner, and the message repeats the name as it was
  // typed.
  EXPECT_EQ(Run({"owner", "shipped.bin"}).err, "No installed package changed shipped.bin.\n");
}

// line1 of the [ini] section is an edit that could be made, and line2 names a member that is not
// there. The halt must therefore leave neither the first edit nor the moved file behind.
TEST_F(PackageCommandsTest, HaltingPackageChangesNothing) {
  game.WithPendingFile("new.bin", "new")
      .WithPackage("Halt.ini",
                   "[Files]\r\nline1=new.bin\r\n"
                   "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                   "line2=nosuch.ini|S|K|V|1\r\n");
  // Taken after the package and its file are in place; otherwise they would count as changes.
  const FolderSnapshot before = SnapshotFolder(game.Root());

  const CliResult halted = Run({"install", "Halt.ini"});

  EXPECT_EQ(halted.status, 1);
  EXPECT_EQ(halted.out, "");
  const std::string halt =
      "Ini Structure Error!: This ini file is trying to write to a file that doesn't exist!\n"
      "\nInstallation Halted!\n\n[ini] line2 names the member \"nosuch.ini\", which " +
      ShownName("\\config\\coalesced.ini") + " does not hold.\n";
  // Guards the subtraction below. If standard error were shorter than the expected text, the
  // unsigned difference would wrap to a huge position and substr would throw instead of giving a
  // readable failure.
  ASSERT_GE(halted.err.size(), halt.size());
  // Compares only the end of standard error, so other messages may come before the halt text, but
  // nothing may follow it.
  EXPECT_EQ(halted.err.substr(halted.err.size() - halt.size()), halt) << halted.err;
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
}

// A file that is no package is refused as it is: nothing rewrites its line ends first.
TEST_F(PackageCommandsTest, AFileThatIsNoPackageIsRefusedByteForByte) {
  // The length is given because the fifth byte is zero, and a plain C string would end there after
  // four bytes. The data mixes a lone CR, lone LFs and a CR LF, so any rewriting of line ends
  // would change it.
  const std::string binary = std::string("PK\x03\x04\0\r\x89\n\r\n%CR%\xff\n\0", 16) + "[x";
  WriteBytes(game.Pending() / "Bin.ini", binary);
  // The same bytes lie in both folders because install looks in the pending one and uninstall in
  // the installed one.
  WriteBytes(game.Installed() / "Bin.ini", binary);
  const std::vector<std::vector<std::string>> commands = {
      {"install", "Bin.ini"},
      {"uninstall", "Bin.ini"},
      {"uninstall", "Bin.ini", "--files-only"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(testing::PrintToString(command));
    const FolderSnapshot before = SnapshotFolder(game.Root());
    const CliResult refused = Run(command);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("it is not a package"), std::string::npos) << refused.err;
    EXPECT_EQ(SnapshotFolder(game.Root()), before);
  }
  EXPECT_EQ(ReadBytes(game.Pending() / "Bin.ini"), binary);
  EXPECT_EQ(ReadBytes(game.Installed() / "Bin.ini"), binary);
}

// Names that point elsewhere than a package file in the lists' folder, each with a
// real package file where the name would lead.
TEST_F(PackageCommandsTest, NamesWithAFolderAreRefused) {
  WriteBytes(game.Root() / "dlc" / "x.ini", kLfPackage);
  WriteBytes(game.Pending() / "sub" / "x.ini", kLfPackage);
  WriteBytes(game.Installed() / "sub" / "x.ini", kLfPackage);
  const FolderSnapshot before = SnapshotFolder(game.Root());
  // The names cover both separators, a parent folder, a subfolder, an absolute path and an empty
  // name.
  const std::vector<std::string> names = {"..\\x.ini",
                                          "../x.ini",
                                          "sub/x.ini",
                                          "sub\\x.ini",
                                          (game.Root() / "dlc" / "x.ini").string(),
                                          ""};
  for (const char* command : {"install", "uninstall", "info"}) {
    for (const auto& name : names) {
      const CliResult refused = Run({command, name});
      // A name of the wrong form is a usage error, status 2, and not the status 1 given for a
      // well-formed name that is in no list.
      EXPECT_EQ(refused.status, 2) << command << " " << name << "\n"
                                   << testing::PrintToString(refused);
      EXPECT_EQ(refused.out, "") << command << " " << name;
      EXPECT_NE(refused.err, "") << command << " " << name;
    }
  }
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
}

// A package is named as the lists show it, without ".ini", or by a path into its
// folder (what a shell's completion gives), from here or from the game folder.
TEST_F(PackageCommandsTest, PackagesAreNamedAsPeopleTypeThem) {
  const std::string pending = (game.Pending() / "Gamma.ini").string();
  // Five spellings of one package: without its extension, in another case, by a path with either
  // separator and by the full path.
  for (const std::string& name :
       {std::string("Gamma"), std::string("gamma.INI"), std::string("dlc/toinstall/Gamma.ini"),
        std::string("dlc\\toinstall\\Gamma"), pending}) {
    const CliResult info = Run({"info", name});
    EXPECT_EQ(info.status, 0) << name << testing::PrintToString(info);
    EXPECT_NE(info.out.find("Gamma joins"), std::string::npos) << name;
  }
  const CliResult here = RunCliFrom({game.Root(), {}, {}}, {"info", "dlc/toinstall/Gamma.ini"});
  EXPECT_EQ(here.status, 0) << testing::PrintToString(here);

  // The package must be installed for the next two checks: its file is then in the installed
  // folder, where install must not look but uninstall must.
  ASSERT_EQ(Run({"install", "dlc/toinstall/Gamma"}).status, 0);
  // A path into the other list is no package of this one.
  EXPECT_EQ(Run({"install", "dlc/installed/Gamma.ini"}).status, 1);
  EXPECT_EQ(Run({"uninstall", "dlc/installed/Gamma"}).status, 0);
  EXPECT_EQ(Run({"install", "Gamma.ini.jpg"}).status, 1);  // Gamma.ini.jpg.ini: none
}

// Gamma.ini exists but is only pending, so uninstall must not find it; Nobody.ini is in neither
// list.
TEST_F(PackageCommandsTest, PackagesOnlyComeFromTheirOwnList) {
  const FolderSnapshot before = SnapshotFolder(game.Root());
  for (const auto& args : std::vector<std::vector<std::string>>{{"uninstall", "Gamma.ini"},
                                                                {"install", "Nobody.ini"}}) {
    const CliResult refused = Run(args);
    EXPECT_EQ(refused.status, 1) << args[0];
    EXPECT_NE(refused.err.find(args[1]), std::string::npos) << refused.err;
  }
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
}

// The dry run tells an asset the install makes from one it replaces.
TEST_F(PackageCommandsTest, TheDryRunSaysWhichAssetsTheInstallCreates) {
  // a.pkg is already an asset and b.pkg is not, so line1 of the package creates b.pkg while line2
  // patches a.pkg onto itself and replaces it.
  game.WithAsset("a.pkg", "asset")
      .WithPendingFile("a.pkg.diff", "patch")
      .WithPendingFile("b.pkg.diff", "patch")
      .WithPackage("Patches.ini", "[Patch]\r\nline1=a.pkg|b.pkg\r\nline2=a.pkg|a.pkg\r\n");
  // The flag follows the package name here and comes before it in the Delta.ini test, so both
  // orders have to work.
  const CliResult planned = Run({"install", "Patches.ini", "--dry-run"});
  ASSERT_EQ(planned.status, 0) << testing::PrintToString(planned);
  // The plan shows paths with the platform's own separator. On Windows that is a wide character,
  // hence the cast.
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  for (const std::string& line :
       {"create   asset" + sep + "b.pkg (patched from a.pkg)\n",
        "replace  asset" + sep + "a.pkg (patched from a.pkg)\n"}) {
    EXPECT_NE(planned.out.find(line), std::string::npos) << line << planned.out;
  }
}

// A decompressor that never finishes: the install stops with the message and leaves
// the game folder as it was.
TEST_F(PackageCommandsTest, AToolPastTheTimeLimitStopsTheInstall) {
  const ToolDoubles tools(ORVANE_TOOL_DOUBLE);
  tools.Install(game.Tools() / "decompress.exe", "sleep 20000\n");
  game.WithAsset("a.pkg", "asset")
      .WithPendingFile("b.pkg.diff", "patch")
      .WithPackage("Slow.ini", "[Patch]\r\nline1=a.pkg|b.pkg\r\n");
  const FolderSnapshot before = SnapshotFolder(game.Root());

  // The limit is an option of the program as a whole and stands before the command. The message
  // must say "1 second", in the singular.
  const CliResult stopped = Run({"--tool-timeout", "1", "install", "Slow.ini"});

  EXPECT_EQ(stopped.status, 1) << testing::PrintToString(stopped);
  EXPECT_NE(stopped.err.find("decompress.exe did not finish within 1 second and was stopped; "
                             "the asset b.pkg was not patched.\n"),
            std::string::npos)
      << stopped.err;
  EXPECT_EQ(stopped.out, "");
  // The snapshot covers the whole game folder, so half-made output from the stopped tool would
  // fail the test as well.
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
}

// A folder that is missing or is no game folder is a usage error naming it, for every
// command; a game folder without dlc yet gets its package folders.
TEST_F(PackageCommandsTest, TheGameFolderMustBeOne) {
  TempDir empty;
  // One folder does not exist and the other exists but holds no game. With four commands each,
  // that makes eight runs.
  for (const fs::path& folder : {game.Root() / "no-such-folder", empty.path()}) {
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"list"}, {"install", "a.ini"}, {"ids", "list"},
                                               {"recover"}}) {
      const CliResult result = RunCliIn(folder, command);
      EXPECT_EQ(result.status, 2) << command[0] << testing::PrintToString(result);
      EXPECT_NE(result.err.find(folder.string()), std::string::npos) << result.err;
    }
  }
  EXPECT_TRUE(fs::is_empty(empty.path()));  // nothing made in what is no game folder

  GameBuilder first;  // a first start: the game's archives, no dlc folder
  first.WithSampleArchives();
  // Takes away whatever the builder made under dlc, so the program has to make the folders itself.
  fs::remove_all(first.Root() / "dlc");
  // Even a command that only lists IDs makes both package folders.
  const CliResult listed = RunCliIn(first.Root(), {"ids", "list"});
  EXPECT_EQ(listed.status, 0) << testing::PrintToString(listed);
  EXPECT_TRUE(fs::is_directory(first.Pending()));
  EXPECT_TRUE(fs::is_directory(first.Installed()));
}

}  // namespace
}  // namespace orvane::test
