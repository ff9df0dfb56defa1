/*
 * Runs whole installs and removals against a built game folder and compares the bytes and folder
 * listings on disk before, between and after. Each test sets up assets, pending files and a
 * package text through the game builder, installs from the pending folder, looks at the assets and
 * the backup folder, and in most cases removes the package by its path in the installed folder.
 * One archive cycle and one recording host serve all the actions of a test, so files, records and
 * messages carry over from one action to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install/install_package.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "support/game_builder.h"

// The game's assets that an install replaces are kept under the backup folder and
// put back by the removal.
namespace orvane::test {
namespace {

namespace fs = std::filesystem;

class AssetBackupTest : public ::testing::Test {
 protected:
  AssetBackupTest() { game.WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH); }

  ActionOutcome Install(const std::string& name) {
    return InstallPackage(cycle, host, game.Pending() / name);
  }
  ActionOutcome Remove(const std::string& name, RemovalScope scope = RemovalScope::Everything) {
    return UninstallPackage(cycle, host, game.Installed() / name, scope);
  }
  // Each call works under a new numbered path in the scratch folder, 0, then 1 and so on, so that
  // two patches made for one test do not share files.
  std::string Patch(std::string_view from, std::string_view to) {
    return MakeBsdiffPatch(ORVANE_BSDIFF, scratch.path() / std::to_string(patches++), from, to);
  }
  fs::path Backup() const { return game.Root() / "dlc" / "backup"; }
  std::string Bytes(const fs::path& path) const { return ReadBytes(path); }

  TempDir scratch;
  int patches = 0;
  // Must stay declared before cycle: members are initialized in the order of declaration, and
  // cycle is built from game.Game().
  GameBuilder game;
  ArchiveCycle cycle{game.Game()};
  RecordingHost host;
};

const std::string kC = "compressed asset " + std::string(2000, 'c');
const std::string kA = std::string(1500, 'a') + " source";

TEST_F(AssetBackupTest, RemovalPutsBackEveryAssetTheInstallReplaced) {
  // The second patch line reads a.pkg and writes b.pkg, so its diff is named after the target and
  // made from kA, not from the bytes b.pkg had. C.PKG and sub\old.pkg differ in letter case from
  // the files on disk, which they must still find.
  game.WithAsset("c.pkg", kC)
      .WithAsset("a.pkg", kA)
      .WithAsset("b.pkg", "the game's b")
      .WithAsset("Sub/old.pkg", "the game's old")
      .WithPendingFile("c.pkg.diff", Patch(kC, kC + " patched"))
      .WithPendingFile("b.pkg.diff", Patch(kA, kA + " into b"))
      .WithPendingFile("sub/old.pkg", "the package's old")
      .WithPendingFile("new.pkg", "the package's new")
      .WithPackage("Pack.ini",
                   "[Patch]\r\nline1=C.PKG|c.pkg|1\r\nline2=a.pkg|b.pkg\r\n"
                   "[Files]\r\nline1=sub\\old.pkg\r\nline2=new.pkg\r\n");
  const FolderSnapshot before = SnapshotFolder(game.Root());

  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Assets() / "c.pkg"), kC + " patched");
  EXPECT_EQ(Bytes(game.Assets() / "b.pkg"), kA + " into b");
  EXPECT_EQ(Bytes(game.Assets() / "Sub" / "old.pkg"), "the package's old");
  const FolderSnapshot kept = SnapshotFolder(Backup());
  // Copies lie under the package's name, with sub spelled as the package spells it, not Sub as on
  // disk. a.pkg is absent because it was only read, and new.pkg because the game had no such file
  // to keep.
  EXPECT_EQ(kept, (FolderSnapshot{{"Pack.ini/", ""},
                                  {"Pack.ini/c.pkg", before.at("asset/c.pkg")},
                                  {"Pack.ini/b.pkg", before.at("asset/b.pkg")},
                                  {"Pack.ini/sub/", ""},
                                  {"Pack.ini/sub/old.pkg", before.at("asset/Sub/old.pkg")}}));

  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  FolderSnapshot after = SnapshotFolder(game.Root());
  // What the patch tools left in their folder.
  std::erase_if(after, [](const auto& e) { return e.first.starts_with("dlc/tools/unpacked/"); });
  // The temp folder is taken out of both snapshots, so it does not matter whether an action made
  // or removed it.
  after.erase("dlc/temp/");
  FolderSnapshot expected = before;
  expected.erase("dlc/temp/");
  expected["dlc/backup/"] = "";  // stays, empty
  EXPECT_EQ(after, expected);
}

TEST_F(AssetBackupTest, PatchAndFilesOfOneAssetRestoreTheOriginal) {
  game.WithAsset("c.pkg", kC)
      .WithPendingFile("c.pkg.diff", Patch(kC, kC + " patched"))
      .WithPendingFile("c.pkg", "shipped over the patch")
      .WithPackage("Pack.ini", "[Patch]\r\nline1=c.pkg|c.pkg\r\n[Files]\r\nline1=C.pkg\r\n");
  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Assets() / "c.pkg"), "shipped over the patch");
  // The patch line comes first and keeps kC. If the [Files] line then kept its own copy over it,
  // the patched bytes would stand here and the removal would restore those.
  EXPECT_EQ(Bytes(Backup() / "Pack.ini" / "c.pkg"), kC);

  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Assets() / "c.pkg"), kC);
  // The record says the shipped file was placed last: it goes back to the pending folder.
  EXPECT_EQ(Bytes(game.Pending() / "c.pkg"), "shipped over the patch");
  // This also needs the backup folder itself to remain, since fs::is_empty throws on a path that
  // does not exist.
  EXPECT_TRUE(fs::is_empty(Backup()));
}

// A patch result or a shipped file that an earlier entry of the package made is not
// the game's: nothing is kept of it, and the removal leaves no such file behind.
TEST_F(AssetBackupTest, FilesOverAnEarlierPatchResultKeepNothing) {
  // The game starts without a b.pkg: the patch line creates it, and the [Files] line then replaces
  // that result.
  game.WithAsset("a.pkg", kA)
      .WithPendingFile("b.pkg.diff", Patch(kA, kA + " into b"))
      .WithPendingFile("b.pkg", "shipped b")
      .WithPackage("Pack.ini", "[Patch]\r\nline1=a.pkg|b.pkg\r\n[Files]\r\nline1=b.pkg\r\n");
  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Assets() / "b.pkg"), "shipped b");
  EXPECT_FALSE(fs::exists(Backup()));
  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  EXPECT_FALSE(fs::exists(game.Assets() / "b.pkg"));
  EXPECT_EQ(Bytes(game.Assets() / "a.pkg"), kA);
}

// One shipped file and one archive edit: the first test using it needs an edit that a files-only
// removal leaves in place, the second an archive step that can stop the removal.
const std::string kFilesAndIni =
    "[Files]\r\nline1=old.pkg\r\n[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n";

TEST_F(AssetBackupTest, FilesOnlyRemovalRestoresAndReturnsTheShippedFile) {
  game.WithAsset("old.pkg", "the game's old")
      .WithPendingFile("old.pkg", "the package's old")
      .WithPackage("Pack.ini", kFilesAndIni);
  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  // Read after the install, so the later comparison shows that the edit stays, not that the
  // archive went back to its first state.
  const std::string edited = Bytes(game.MainArchive());

  ASSERT_EQ(Remove("Pack.ini", RemovalScope::FilesOnly), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Assets() / "old.pkg"), "the game's old");
  EXPECT_EQ(Bytes(game.Pending() / "old.pkg"), "the package's old");
  EXPECT_EQ(Bytes(game.MainArchive()), edited);
  EXPECT_TRUE(fs::is_empty(Backup()));
}

TEST_F(AssetBackupTest, RefusedRemovalKeepsTheBackups) {
  game.WithAsset("old.pkg", "the game's old")
      .WithPendingFile("old.pkg", "the package's old")
      .WithPackage("Pack.ini", kFilesAndIni);
  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  // The member that the [ini] line names is gone from the archive since; without a
  // record the removal goes by the package file, which names it.
  game.WithMainArchive({SampleMembers()[0], SampleMembers()[2]});
  fs::remove(*RecordPath(game.Game(), "Pack.ini"));
  // A new host drops what the install said, so the count below covers the removal alone.
  host = RecordingHost();
  // Taken after the archive and the record were tampered with: the halted removal must leave
  // exactly this state, with the shipped file still in place and its backup unused.
  const FolderSnapshot before = SnapshotFolder(game.Root());

  EXPECT_EQ(Remove("Pack.ini"), ActionOutcome::Halted);
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
  EXPECT_EQ(Bytes(Backup() / "Pack.ini" / "old.pkg"), "the game's old");
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].title, "Ini Structure Error!");
}

TEST_F(AssetBackupTest, SecondInstallKeepsTheFirstBackup) {
  game.WithAsset("old.pkg", "the game's old")
      .WithAsset("c.pkg", kC)
      .WithPendingFile("c.pkg.diff", Patch(kC, kC + " patched"))
      .WithPendingFile("old.pkg", "first")
      .WithPackage("Pack.ini", "[Patch]\r\nline1=c.pkg|c.pkg\r\n[Files]\r\nline1=old.pkg\r\n");
  // Read before the first install, because that moves the package on to the installed folder; the
  // same text is put back for the second install.
  const std::string package = Bytes(game.Pending() / "Pack.ini");
  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  game.WithPendingFile("old.pkg", "second").WithPackage("Pack.ini", package);
  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Assets() / "old.pkg"), "second");
  // When the second install runs, the asset holds "first", the package's own file. Copying it over
  // the backup would lose the game's bytes, and the removal would bring back "first".
  EXPECT_EQ(Bytes(Backup() / "Pack.ini" / "old.pkg"), "the game's old");
  EXPECT_EQ(Bytes(Backup() / "Pack.ini" / "c.pkg"), kC);

  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(Bytes(game.Assets() / "old.pkg"), "the game's old");
  EXPECT_EQ(Bytes(game.Assets() / "c.pkg"), kC);
  // Only the file placed last comes back to the pending folder; "first" was overwritten by the
  // second install.
  EXPECT_EQ(Bytes(game.Pending() / "old.pkg"), "second");
}

// No copy can be kept under a package name that is no plain folder name.
TEST_F(AssetBackupTest, PackageWhoseNameCannotHoldACopyIsRefused) {
  game.WithAsset("old.pkg", "the game's old")
      .WithPendingFile("old.pkg", "the package's old")
      .WithPackage("odd:name.ini", "[Files]\r\nline1=old.pkg\r\n");
  const FolderSnapshot before = SnapshotFolder(game.Root());
  EXPECT_EQ(Install("odd:name.ini"), ActionOutcome::Halted);
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
  // ASSERT ends the test here if nothing was said, so said[0] below is not read from an empty
  // list.
  ASSERT_EQ(host.said.size(), 1u);
  // The refusal has to name the section and line whose asset could not be kept.
  EXPECT_NE(host.said[0].text.find("[Files] line1"), std::string::npos)
      << host.said[0].text;
}

}  // namespace
}  // namespace orvane::test
