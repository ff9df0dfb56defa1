/*
 * Checks what is decided before the main window opens. ChooseGameFolder finds the game folder or
 * asks for it and remembers the answer in the settings file; StartUp then makes that folder ready,
 * and its result says whether the program goes on. InstanceKey turns a folder into a name that is
 * the same however the folder is written. The tests work on real temporary folders, with a
 * recording host or a scripted toolkit to collect the messages, and several also check that a
 * refusal leaves nothing behind on disk.
 */
#include "ui/start_up.h"

#include <gtest/gtest.h>

#include <cwctype>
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
  // With dlc gone, the checks below can pass only if StartUp makes the folders itself.
  std::filesystem::remove_all(game.Root() / "dlc");
  test::RecordingHost host;
  EXPECT_TRUE(StartUp(game.Game(), host));
  EXPECT_TRUE(host.said.empty());
  EXPECT_TRUE(std::filesystem::is_directory(game.Pending()));
  EXPECT_TRUE(std::filesystem::is_directory(game.Installed()));
}

TEST(StartUp, AnInterruptedActionIsRecoveredAndTold) {
  test::GameBuilder game;
  game.WithAsset("kept.pkg", "the game's");
  {
    // A removal that stopped as a crash would, after it had prepared a file.
    Transaction tx(game.Game(), {"removal", "Other.ini"});
    // Leaves a file in the staging folder, which the recovery has to clear away.
    tx.Stage("prepared");
    // The crash comes at the first fault point reached, before kept.pkg is replaced. That is why
    // the message can say that the game was not changed.
    fault::Arm(fault::Mode::Crash, 1);
    try {
      tx.Replace(tx.Stage("never"), game.Assets() / "kept.pkg");
    } catch (const fault::Crash&) {
    }
  }
  // Disarmed only after the block, so the transaction is also destroyed as if the program had
  // crashed.
  fault::Disarm();
  // Without leftovers from the transaction there would be nothing to recover, and the rest of the
  // test would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(StateFolder(game.Game()) / "staging"));
  test::RecordingHost host;
  EXPECT_TRUE(StartUp(game.Game(), host));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text,
            "The interrupted removal of Other.ini had not changed the game; what it had prepared "
            "was removed.");
  EXPECT_EQ(host.said[0].icon, Icon::Information);
  EXPECT_FALSE(std::filesystem::exists(StateFolder(game.Game()) / "staging"));
  EXPECT_EQ(test::ReadBytes(game.Assets() / "kept.pkg"), "the game's");
}

TEST(StartUp, ABusyGameFolderIsToldAndTheWindowStillOpens) {
  test::GameBuilder game;
  // Held until the test ends, so StartUp meets a folder in use. It still returns true: being busy
  // is a message, not a reason to end.
  const FolderLock other(game.Game());
  test::RecordingHost host;
  EXPECT_TRUE(StartUp(game.Game(), host));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, FolderLock::kBusyMessage);
}

TEST(StartUp, AGameFolderThatDoesNotExistEndsTheProgram) {
  test::GameBuilder game;
  const GameFolder missing(game.Root() / "no such folder");
  test::RecordingHost host;
  EXPECT_FALSE(StartUp(missing, host));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_NE(host.said[0].text.find("does not exist"), std::string::npos);
  EXPECT_EQ(host.said[0].icon, Icon::Critical);
  // StartUp must not create the root while it looks for or makes the folders below it.
  EXPECT_FALSE(std::filesystem::exists(missing.Root()));
}

TEST(StartUp, WithoutRightsEndsAfterTheMessage) {
  test::GameBuilder game;
  const auto root = game.Root();
  std::filesystem::remove_all(root / "dlc");
  std::filesystem::permissions(root / "config", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // Asked after the permission was taken away, because some users, such as root, can write all the
  // same.
  const bool writable = CanWriteFolder(root / "config");
  test::RecordingHost host;
  // StartUp runs only when the folder really is not writable; otherwise the test is skipped below.
  const bool started = writable || StartUp(game.Game(), host);
  // Put back before the skip and the ASSERT, since both leave the test at once and would leave the
  // folder without write permission.
  std::filesystem::permissions(root / "config", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  if (writable) GTEST_SKIP() << "this user may write everywhere";
  EXPECT_FALSE(started);
  ASSERT_EQ(host.said.size(), 1u);
#ifdef _WIN32
  EXPECT_EQ(host.said[0].text,
            "This application needs to be ran as an administrator!!  Please right-click the exe "
            "and select RUN AS ADMINISTRATOR.");
#else
  // Here the rights are write access: the message names the folder and what to change.
  EXPECT_EQ(host.said[0].text,
            "This user cannot write to the folder \"" + (root / "config").string() +
                "\", so no package can be installed or removed in this game folder.\r\n\r\n"
                "Give your user write access to it (for example with chmod u+w, or chown when "
                "another user owns it). The program does not need to run as root.");
#endif
  EXPECT_EQ(host.said[0].title, "Orvane DLC Manager");
  EXPECT_EQ(host.said[0].icon, Icon::Critical);
  // Nothing was made: the window never opens.
  EXPECT_FALSE(std::filesystem::exists(root / "dlc"));
}

TEST(StartUp, OneInstanceKeyForEveryNameOfAGameFolder) {
  test::GameBuilder game;
  test::GameBuilder other;
  const std::string key = InstanceKey(game.Root());
  EXPECT_TRUE(key.starts_with("orvane-dlc-manager-"));
  // Usable as a mutex, window property or local socket name anywhere.
  EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
  // Neither a step down and up again nor the trailing separator that appending "" adds may change
  // the key; two instances on one folder would otherwise get different keys.
  EXPECT_EQ(InstanceKey(game.Root() / "dlc" / ".."), key);
  EXPECT_EQ(InstanceKey(game.Root() / ""), key);
  EXPECT_NE(InstanceKey(other.Root()), key);
  // A folder inside the game folder is a different folder and gets its own key.
  EXPECT_NE(InstanceKey(game.Root() / "dlc"), key);
  // A relative name is the folder it names from here.
  const auto here = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is set back below before other tests
  // run. The check between is an EXPECT, which does not leave the test early.
  std::filesystem::current_path(game.Root());
  EXPECT_EQ(InstanceKey("."), key);
  std::filesystem::current_path(here);
#ifdef _WIN32
  std::wstring upper = game.Root().wstring();
  // Windows ignores case in file names, so the name in capitals means the same folder.
  for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
  EXPECT_EQ(InstanceKey(upper), key);
#endif
}

}  // namespace
}  // namespace orvane

#include "support/temp_dir.h"
#include "ui/settings.h"
#include "ui_fakes.h"

namespace orvane {
namespace {

// Game folders, a folder that is none (the Downloads folder a player starts from) and
// the settings file, in a place of the test's own.
class ChooseGameFolderTest : public ::testing::Test {
 protected:
  // Two game folders and a downloads folder that exists but is none. The folder of the settings
  // file is not made here, so saving has to create it.
  ChooseGameFolderTest() {
    game.WithSampleArchives();
    other.WithSampleArchives();
    std::filesystem::create_directories(downloads);
    test::WriteBytes(downloads / "something.zip", "zip");
  }
  // Started in startFolder (by default the home folder, no game folder).
  std::optional<Path> Choose(std::optional<Path> given, const Path& programFolder,
                             const Path& startFolder = {}) {
    // An empty startFolder stands for home, which is no game folder and so never decides the
    // choice.
    return ChooseGameFolder(given, startFolder.empty() ? home.path() : startFolder, programFolder,
                            settingsFile, toolkit);
  }
  // Puts a folder into the settings file as an earlier run would have done.
  void Remember(const Path& folder) {
    WindowSettings settings;
    settings.gameFolder = folder;
    SaveWindowSettings(settingsFile, settings);
  }

  test::GameBuilder game;
  test::GameBuilder other;
  test::TempDir home;
  // This path and the next are built from home, which therefore has to be declared before them.
  Path downloads = home.path() / "Downloads";
  Path settingsFile = home.path() / "config" / "orvane-dlc-manager" / "settings.ini";
  test::FakeToolkit toolkit;
};

// Taken together the calls fix the order: the given folder, the start folder, the program's
// folder, the remembered one.
TEST_F(ChooseGameFolderTest, AGameFolderIsTakenWithoutAQuestion) {
  EXPECT_EQ(Choose(game.Root(), downloads), game.Root());
  EXPECT_EQ(Choose(std::nullopt, game.Root()), game.Root());
  Remember(other.Root());
  EXPECT_EQ(Choose(std::nullopt, downloads), other.Root());
  // The program's own folder comes before the remembered one.
  EXPECT_EQ(Choose(std::nullopt, game.Root()), game.Root());
  // The game folder the program was started in comes before both; the given one first.
  test::GameBuilder third;
  third.WithSampleArchives();
  EXPECT_EQ(Choose(std::nullopt, game.Root(), third.Root()), third.Root());
  EXPECT_EQ(Choose(std::nullopt, downloads, third.Root()), third.Root());
  EXPECT_EQ(Choose(game.Root(), downloads, third.Root()), game.Root());
  EXPECT_TRUE(toolkit.said.empty());
  EXPECT_TRUE(toolkit.chooserOpened.empty());
}

TEST_F(ChooseGameFolderTest, AFolderThatIsNoGameFolderIsToldAndTheChoiceRemembered) {
  const auto before = test::SnapshotFolder(downloads);
  // The first answer is a file and the second a game folder: a wrong answer is told and the
  // chooser opens again.
  toolkit.folders = {downloads / "something.zip", other.Root()};
  EXPECT_EQ(Choose(std::nullopt, downloads), other.Root());
  // Told for the program's folder and for the first answer, which was no folder.
  ASSERT_EQ(toolkit.said.size(), 2u);
  // A search that may match only at position 0 tests how the text begins; what follows is checked
  // separately.
  EXPECT_EQ(
      toolkit.said[0].text.rfind("\"" + PathToBytes(downloads) + "\" is not a game folder", 0), 0u)
      << toolkit.said[0].text;
  EXPECT_NE(toolkit.said[0].text.find("coalesced.ini"), std::string::npos);
  EXPECT_EQ(toolkit.said[0].icon, Icon::Warning);
  EXPECT_NE(toolkit.said[1].text.find("does not exist"), std::string::npos);
  ASSERT_EQ(toolkit.chooserOpened.size(), 2u);
  EXPECT_EQ(toolkit.chooserOpened[0].title, "Choose the game folder");
  EXPECT_EQ(toolkit.chooserOpened[0].start, downloads);
  // Looking at a folder and refusing it must not leave anything in it.
  EXPECT_EQ(test::SnapshotFolder(downloads), before);

  // The next start goes straight to it.
  toolkit.said.clear();
  EXPECT_EQ(LoadWindowSettings(settingsFile).gameFolder, other.Root());
  EXPECT_EQ(Choose(std::nullopt, downloads), other.Root());
  EXPECT_TRUE(toolkit.said.empty());
}

TEST_F(ChooseGameFolderTest, CancellingEndsTheProgramWithNothingMadeAnywhere) {
  const auto before = test::SnapshotFolder(home.path());
  // No folder is scripted, so the chooser comes back without an answer. The program's folder would
  // have done, but a given folder that is wrong leads to the question and not to the next
  // candidate.
  EXPECT_EQ(Choose(downloads, game.Root()), std::nullopt);  // a given folder is not passed over
  EXPECT_EQ(toolkit.said.size(), 1u);
  // The settings file lies under home too, so this also shows that cancelling saves no choice.
  EXPECT_EQ(test::SnapshotFolder(home.path()), before);
  EXPECT_FALSE(std::filesystem::exists(downloads / "dlc"));
}

TEST_F(ChooseGameFolderTest, ARememberedFolderThatIsGoneIsNamed) {
  // This folder is never created, so the settings name one that does not exist.
  Remember(home.path() / "moved away");
  toolkit.folders = {game.Root()};
  EXPECT_EQ(Choose(std::nullopt, downloads), game.Root());
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_NE(toolkit.said[0].text.find("moved away\" does not exist"), std::string::npos);
  EXPECT_EQ(toolkit.chooserOpened[0].start, home.path() / "moved away");
  EXPECT_EQ(LoadWindowSettings(settingsFile).gameFolder, game.Root());
}

TEST(WindowSettings, KeepTheFolderAndTheToolTimeLimit) {
  test::TempDir home;
  const Path file = home.path() / "cfg" / "orvane-dlc-manager" / "settings.ini";
  // A file that is not there gives the defaults and is no error.
  EXPECT_EQ(LoadWindowSettings(file).gameFolder, std::nullopt);
  EXPECT_EQ(LoadWindowSettings(file).toolTimeLimit, kDefaultToolTimeLimit);
  WindowSettings settings;
  // The literal is split because a hex escape takes every hex digit after it: the c of "cial"
  // would become part of \xA9. The name tests a blank and a letter outside ASCII.
  settings.gameFolder = home.path() /
                        "Sp\xC3\xA9"
                        "cial games" /
                        "the game";
  settings.toolTimeLimit = std::chrono::seconds(90);
  SaveWindowSettings(file, settings);
  EXPECT_EQ(LoadWindowSettings(file).gameFolder, settings.gameFolder);
  EXPECT_EQ(LoadWindowSettings(file).toolTimeLimit, std::chrono::seconds(90));

  // Values that make no sense count as not there; other lines of the file stay.
  for (const char* value : {"0", "-5", "ten", "99999999999", "12s"}) {
    SCOPED_TRACE(value);
    test::WriteBytes(file, std::string("; mine\r\n[Window]\r\nToolTimeoutSeconds=") + value +
                               "\r\n[Other]\r\nKept=1\r\n");
    EXPECT_EQ(LoadWindowSettings(file).toolTimeLimit, kDefaultToolTimeLimit);
  }
  // The file still holds the "12s" of the last round; saving replaces that value by 90 and keeps
  // the comment and the other section.
  SaveWindowSettings(file, settings);
  const std::string text = test::ReadBytes(file);
  EXPECT_NE(text.find("; mine"), std::string::npos);
  EXPECT_NE(text.find("Kept=1"), std::string::npos);
  EXPECT_NE(text.find("ToolTimeoutSeconds=90"), std::string::npos);

  // A tool stopped at the limit is told with the way to raise it: this file's setting.
  const std::string hint = ToolTimeLimitHint(file);
  EXPECT_NE(
      hint.find("set ToolTimeoutSeconds (in seconds, up to 86400) in the [Window] section of " +
                PathToBytes(file)),
      std::string::npos)
      << hint;
}

}  // namespace
}  // namespace orvane
