#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/archive_cycle.h"
#include "install/install_package.h"
#include "support/environment.h"
#include "support/game_builder.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// On Linux a Windows tool runs through Wine; without Wine the install says what to
// install before anything is changed, rather than that the tool made nothing.
TEST(ToolCheck, AWindowsToolWithoutWineIsNamedBeforeAnythingChanges) {
  GameBuilder game;
  game.WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH);
  WriteBytes(game.Tools() / "bspatch.exe", std::string("MZ\x90\0\3\0\0\0", 8));
  game.WithAsset("a.pkg", "old")
      .WithPendingFile("b.pkg.diff", "patch")
      .WithPackage("Tool.ini", "[Patch]\r\nline1=a.pkg|b.pkg\r\n");
  TempDir empty;  // a PATH without wine
  const ScopedEnvironment path("PATH", empty.path().string());
  const FolderSnapshot before = SnapshotFolder(game.Root());

  RecordingHost host;
  ArchiveCycle cycle{game.Game()};
  EXPECT_EQ(InstallPackage(cycle, host, game.Pending() / "Tool.ini"), ActionOutcome::Halted);

  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].title, "Package Error!");
  EXPECT_NE(host.said[0].text.find("[Patch]: Wine is needed to run the Windows tool "
                                       "bspatch.exe: install it"),
            std::string::npos)
      << host.said[0].text;
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
}
#endif

}  // namespace
}  // namespace orvane::test
