/*
 * Runs the built program's add command against throwaway game folders and checks exit status,
 * messages, file contents and the action log. Each test builds a game and a download folder,
 * starts the program through RunCliIn and compares what comes back. SnapshotFolder taken before
 * and after a run shows whether a refused add left the game as it was. The package built by
 * GammaEntries serves the two tests that add from an archive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_runner.h"
#include "support/download_builder.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"
#include "platform/game_folder.h"

namespace orvane::test {
namespace {

TEST(AddCommand, CopiesAPackageOrRefusesWithNothingCopied) {
  GameBuilder game;
  game.WithSampleArchives();
  TempDir download;
  WriteBytes(download.path() / "Pack.ini", "[Files]\r\nline1=pack.pak\r\n");
  WriteBytes(download.path() / "pack.pak", "asset");
  // The [Files] section doesn't name this preview, yet it is copied with the package: Pack.ini,
  // pack.pak and Pack.ini.jpg make the 3 files of the message below.
  WriteBytes(download.path() / "Pack.ini.jpg", "JPEG");

  const CliResult added = RunCliIn(game.Root(), {"add", download.path().string()});
  EXPECT_EQ(added.status, 0) << testing::PrintToString(added);
  EXPECT_EQ(added.out, "Pack.ini added: 3 files copied to " + ShownName("dlc\\toinstall") + ".\n");
  EXPECT_EQ(ReadBytes(game.Pending() / "pack.pak"), "asset");
  EXPECT_EQ(RunCliIn(game.Root(), {"list"}).out, "pending\tPack.ini\n");

  // Another package's file of the same name waits there already.
  WriteBytes(download.path() / "pack.pak", "other bytes");
  // Taken after the first add, so the comparison covers the files already pending: the clash must
  // neither overwrite pack.pak nor copy the rest of the package again.
  const auto before = SnapshotFolder(game.Root());
  const CliResult clash = RunCliIn(game.Root(), {"add", (download.path() / "Pack.ini").string()});
  EXPECT_EQ(clash.status, 1) << testing::PrintToString(clash);
  EXPECT_NE(clash.err.find("pack.pak"), std::string::npos) << testing::PrintToString(clash);
  EXPECT_EQ(SnapshotFolder(game.Root()), before);

  // Both are in the log, with the files copied.
  const std::string log = RunCliIn(game.Root(), {"log"}).out;
  // The search starts at the Z that ends the time, so the test doesn't depend on the clock. The
  // line end directly after "done" makes the preview the first change listed.
  EXPECT_NE(log.find("Z  adding of Pack.ini: done\n  create   " +
                     ShownName("dlc\\toinstall\\Pack.ini.jpg") + " (from "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Z  adding of Pack.ini: failed"), std::string::npos) << log;

  // No source at all is a usage error, status 2, while the clash above was a well-formed command
  // that failed, status 1.
  EXPECT_EQ(RunCliIn(game.Root(), {"add"}).status, 2);
}

const std::string kGamma =
    "[Description]\r\nline1=Gamma joins\r\n"
    "[Files]\r\nline1=shipped.bin\r\n"
    "[ini]\r\nline1=mk9game.ini|Player.DownloadContentID|Char_Gamma|3|1\r\n";

// The folder is put in front of each name as it is, so it must be empty or end with "/": "Gamma
// 1.0/" gives "Gamma 1.0/Gamma.ini".
std::vector<DownloadEntry> GammaEntries(const std::string& folder) {
  return {{folder + "Gamma.ini", kGamma},
          {folder + "Gamma.ini.jpg", "JPEG"},
          {folder + "shipped.bin", "shipped"}};
}

// A package downloaded as a zip or a 7z is added as it is, and then installs as the
// same package added from its folder does.
TEST(AddCommand, AnArchiveAddsAndInstallsAsItsFolderDoes) {
  TempDir download;
  for (const DownloadEntry& e : GammaEntries("")) WriteBytes(download.path() / e.name, e.bytes);
  for (const auto& [format, name] : {std::pair{DownloadFormat::Zip, "Gamma.zip"},
                                     std::pair{DownloadFormat::SevenZip, "Gamma.7z"}}) {
    SCOPED_TRACE(name);
    const std::filesystem::path archive = download.path() / name;
    // The archive holds the package one folder down. If "Gamma 1.0" reached the game, the
    // snapshots below would differ.
    WriteDownload(archive, format, GammaEntries("Gamma 1.0/"));
    // New games for each format, because the install at the end of a pass changes both.
    GameBuilder viaFolder;
    GameBuilder viaArchive;
    for (GameBuilder* game : {&viaFolder, &viaArchive}) {
      game->WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH);
    }
    // The folder's result is the yardstick for the archive's, so the test stops here if that add
    // fails.
    ASSERT_EQ(RunCliIn(viaFolder.Root(), {"add", download.path().string()}).status, 0);
    const CliResult added = RunCliIn(viaArchive.Root(), {"add", archive.string()});
    ASSERT_EQ(added.status, 0) << testing::PrintToString(added);
    EXPECT_EQ(added.out, "Gamma.ini added: 3 files copied to " + ShownName("dlc\\toinstall") + ".\n");
    EXPECT_EQ(SnapshotFolder(viaArchive.Root()), SnapshotFolder(viaFolder.Root()));
    for (GameBuilder* game : {&viaFolder, &viaArchive}) {
      const CliResult installed = RunCliIn(game->Root(), {"install", "Gamma.ini"});
      ASSERT_EQ(installed.status, 0) << testing::PrintToString(installed);
    }
    // Compared again after the install, which moves files and edits the game's configuration.
    EXPECT_EQ(SnapshotFolder(viaArchive.Root()), SnapshotFolder(viaFolder.Root()));
    EXPECT_EQ(RunCliIn(viaArchive.Root(), {"list"}).out, "installed\tGamma.ini\n");
  }
}

TEST(AddCommand, OfSeveralPackagesOneIsNamedOrAllAreAdded) {
  TempDir download;
  std::vector<DownloadEntry> entries = GammaEntries("Gamma/");
  // Delta has no preview, so it counts 2 files where Gamma counts 3.
  entries.push_back({"Delta/Delta.ini", "[Files]\r\nline1=delta.bin\r\n"});
  entries.push_back({"Delta/delta.bin", "delta"});
  const std::string archive = (download.path() / "bundle.zip").string();
  WriteDownload(archive, DownloadFormat::Zip, entries);
  GameBuilder game;
  game.WithSampleArchives();
  const auto before = SnapshotFolder(game.Root());

  // Without a choice the program must refuse, and its message must offer both options and the path
  // of each package in the archive.
  const CliResult several = RunCliIn(game.Root(), {"add", archive});
  EXPECT_EQ(several.status, 1) << testing::PrintToString(several);
  for (const char* part : {"--package NAME", "--all", "Gamma/Gamma.ini", "Delta/Delta.ini"}) {
    EXPECT_NE(several.err.find(part), std::string::npos) << several.err;
  }
  const CliResult unknown = RunCliIn(game.Root(), {"add", archive, "--package", "Other.ini"});
  EXPECT_EQ(unknown.status, 1) << testing::PrintToString(unknown);
  EXPECT_EQ(RunCliIn(game.Root(), {"add", download.path().string(), "--all"}).status, 2);
  EXPECT_EQ(RunCliIn(game.Root(), {"add", archive, "--all", "--package", "x.ini"}).status, 2);
  // One snapshot covers the four refusals above: no choice, an unknown name, --all with a folder,
  // and --all together with --package.
  EXPECT_EQ(SnapshotFolder(game.Root()), before);

  // The package is chosen by its path in the archive but listed by its file name alone.
  const CliResult one = RunCliIn(game.Root(), {"add", archive, "--package", "Delta/Delta.ini"});
  EXPECT_EQ(one.status, 0) << testing::PrintToString(one);
  EXPECT_EQ(RunCliIn(game.Root(), {"list"}).out, "pending\tDelta.ini\n");

  GameBuilder other;
  other.WithSampleArchives();
  const CliResult all = RunCliIn(other.Root(), {"add", "--all", archive});
  EXPECT_EQ(all.status, 0) << testing::PrintToString(all);
  // The lines follow the order of the archive's entries, Gamma before Delta, not the alphabet.
  EXPECT_EQ(all.out,
            "Gamma.ini added: 3 files copied to " + ShownName("dlc\\toinstall") + ".\n"
            "Delta.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".\n");

  // A hostile entry refuses the whole archive.
  entries.push_back({"../evil.dll", "x"});
  // The same archive is written again with six entries. The five good ones must stay out of the
  // game as well.
  WriteDownload(archive, DownloadFormat::Zip, entries);
  GameBuilder third;
  const auto untouched = SnapshotFolder(third.Root());
  const CliResult hostile = RunCliIn(third.Root(), {"add", archive, "--all"});
  EXPECT_EQ(hostile.status, 1) << testing::PrintToString(hostile);
  EXPECT_NE(hostile.err.find("leads out"), std::string::npos) << hostile.err;
  EXPECT_EQ(SnapshotFolder(third.Root()), untouched);
}

}  // namespace
}  // namespace orvane::test
