#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_runner.h"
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
  WriteBytes(download.path() / "Pack.ini.jpg", "JPEG");

  const CliResult added = RunCliIn(game.Root(), {"add", download.path().string()});
  EXPECT_EQ(added.status, 0) << testing::PrintToString(added);
  EXPECT_EQ(added.out, "Pack.ini added: 3 files copied to " + ShownName("dlc\\toinstall") + ".\n");
  EXPECT_EQ(ReadBytes(game.Pending() / "pack.pak"), "asset");
  EXPECT_EQ(RunCliIn(game.Root(), {"list"}).out, "pending\tPack.ini\n");

  // Another package's file of the same name waits there already.
  WriteBytes(download.path() / "pack.pak", "other bytes");
  const auto before = SnapshotFolder(game.Root());
  const CliResult clash = RunCliIn(game.Root(), {"add", (download.path() / "Pack.ini").string()});
  EXPECT_EQ(clash.status, 1) << testing::PrintToString(clash);
  EXPECT_NE(clash.err.find("pack.pak"), std::string::npos) << testing::PrintToString(clash);
  EXPECT_EQ(SnapshotFolder(game.Root()), before);

  EXPECT_EQ(RunCliIn(game.Root(), {"add"}).status, 2);
}

}  // namespace
}  // namespace orvane::test
