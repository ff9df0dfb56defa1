#include "ui/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fault.h"
#include "platform/folder_lock.h"
#include "platform/fs.h"
#include "support/game_builder.h"
#include "support/recording_host.h"
#include "transaction/transaction.h"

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

TEST(StartUp, AnInterruptedActionIsRecoveredAndTold) {
  test::GameBuilder game;
  game.WithAsset("kept.pkg", "the game's");
  {
    // A removal that stopped as a crash would, after it had prepared a file.
    Transaction tx(game.Game(), {"removal", "Other.ini"});
    tx.Stage("prepared");
    fault::Arm(fault::Mode::Crash, 1);
    try {
      tx.Replace(tx.Stage("never"), game.Assets() / "kept.pkg");
    } catch (const fault::Crash&) {
    }
  }
  fault::Disarm();
  ASSERT_TRUE(std::filesystem::exists(StateFolder(game.Game()) / "staging"));
  test::RecordingHost host;
  EXPECT_TRUE(StartUp(game.Game(), host));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text,
            "The interrupted removal of Other.ini had not changed the game; what it had prepared "
            "was removed.");
  EXPECT_EQ(host.messages[0].icon, Icon::Information);
  EXPECT_FALSE(std::filesystem::exists(StateFolder(game.Game()) / "staging"));
  EXPECT_EQ(test::ReadBytes(game.Assets() / "kept.pkg"), "the game's");
}

TEST(StartUp, ABusyGameFolderIsToldAndTheWindowStillOpens) {
  test::GameBuilder game;
  const FolderLock other(game.Game());
  test::RecordingHost host;
  EXPECT_TRUE(StartUp(game.Game(), host));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, FolderLock::kBusyMessage);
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
#ifdef _WIN32
  EXPECT_EQ(host.messages[0].text,
            "This application needs to be ran as an administrator!!  Please right-click the exe "
            "and select RUN AS ADMINISTRATOR.");
#else
  // Here the rights are write access: the message names the folder and what to change.
  EXPECT_EQ(host.messages[0].text,
            "This user cannot write to the folder \"" + (root / "config").string() +
                "\", so no package can be installed or removed in this game folder.\r\n\r\n"
                "Give your user write access to it (for example with chmod u+w, or chown when "
                "another user owns it). The program does not need to run as root.");
#endif
  EXPECT_EQ(host.messages[0].title, "Orvane DLC Manager");
  EXPECT_EQ(host.messages[0].icon, Icon::Critical);
  // Nothing was made: the window never opens.
  EXPECT_FALSE(std::filesystem::exists(root / "dlc"));
}

}  // namespace
}  // namespace orvane
