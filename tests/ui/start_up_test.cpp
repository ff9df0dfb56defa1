#include "ui/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs.h"
#include "support/game_builder.h"
#include "support/recording_host.h"

namespace orvane {
namespace {

TEST(StartUp, MakesMissingPackageFolders) {
  test::GameBuilder game;
  std::filesystem::remove_all(game.Root() / "dlc");
  test::RecordingHost host;
  EXPECT_TRUE(StartUp(game.Game(), host));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(std::filesystem::is_directory(game.Pending()));
  EXPECT_TRUE(std::filesystem::is_directory(game.Installed()));
}

TEST(StartUp, AGameFolderThatDoesNotExistEndsTheProgram) {
  test::GameBuilder game;
  const GameFolder missing(game.Root() / "no such folder");
  test::RecordingHost host;
  EXPECT_FALSE(StartUp(missing, host));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].text.find("does not exist"), std::string::npos);
  EXPECT_EQ(host.messages[0].icon, Icon::Critical);
  EXPECT_FALSE(std::filesystem::exists(missing.Root()));
}

TEST(StartUp, WithoutRightsEndsAfterTheMessage) {
  test::GameBuilder game;
  const auto root = game.Root();
  std::filesystem::remove_all(root / "dlc");
  std::filesystem::permissions(root / "config", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const bool writable = CanWriteFolder(root / "config");
  test::RecordingHost host;
  const bool started = writable || StartUp(game.Game(), host);
  std::filesystem::permissions(root / "config", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  if (writable) GTEST_SKIP() << "this user may write everywhere";
  EXPECT_FALSE(started);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text,
            "This application needs to be ran as an administrator!!  Please right-click the exe "
            "and select RUN AS ADMINISTRATOR.");
  EXPECT_EQ(host.messages[0].title, "Orvane DLC Manager");
  EXPECT_EQ(host.messages[0].icon, Icon::Critical);
  // Nothing was made: the window never opens.
  EXPECT_FALSE(std::filesystem::exists(root / "dlc"));
}

}  // namespace
}  // namespace orvane
