/*
 * Drives the sorter's logic with a fake view and a scripted toolkit in place of windows, on a game
 * folder built for the test. The usual path is Load, which fills the view from the
 * [Player.DownloadContentID] section in the main archive, then EditItem, which takes its answers
 * from the toolkit, then SaveList, which writes the section back or refuses. The checks compare
 * the view's items, the toolkit's recorded messages and questions, and the archive itself. The
 * runner, which lets one action run at a time, also has a test of its own.
 */
#include "ui/frm_char.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "profile/profile.h"
#include "support/game_builder.h"
#include "ui/action_runner.h"
#include "ui_fakes.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using Items = std::vector<std::string>;

class FrmCharTest : public ::testing::Test {
 protected:
  // Reads the section from the archive on disk and not from the view, so a check on it proves what
  // was really saved. The entries come back joined by NUL characters.
  std::string TableInArchive() const {
    return ReadIniSectionIn(test::MemberOf(game.MainArchive(), "mk9game.ini"),
                            "Player.DownloadContentID");
  }

  // The runner is built from the game and the toolkit, so both have to be declared before it.
  test::GameBuilder game;
  test::FakeToolkit toolkit;
  ActionRunner runner{game.Game(), toolkit};
};

TEST_F(FrmCharTest, ListsEditsRefusesDuplicatesAndSaves) {
  game.WithMainArchive({{"mk9game.ini",
                         "[DefaultPlayer]\r\nName=P\r\n[Player.DownloadContentID]\r\n"
                         "Alpha=2003\r\nAlpha_B=1002\r\nBeta=1000\r\n"}});
  test::FakeSorterView sorter(runner);
  sorter.logic.Load();
  // IDs are padded to ten digits, so order by text is also order by number: Beta is last in the
  // file but first here, as 1000 is the lowest ID.
  EXPECT_EQ(sorter.items, (Items{"0000001000=Beta", "0000001002=Alpha_B", "0000002003=Alpha"}));

  // Beta gets 1002, the ID Alpha_B has.
  toolkit.answers = {"1002"};
  // The index counts in the sorted list as shown, not in the file: 0 is Beta.
  sorter.logic.EditItem(0);
  ASSERT_EQ(toolkit.asked.size(), 1u);
  EXPECT_EQ(toolkit.asked[0].prompt, "Enter Your new ID Number for Beta:  ");
  EXPECT_EQ(toolkit.asked[0].title, "Enter ID Number");
  EXPECT_EQ(toolkit.asked[0].preset, "1000");
  EXPECT_EQ(sorter.items, (Items{"0000001002=Alpha_B", "0000001002=Beta", "0000002003=Alpha"}));

  const std::string archiveBefore = test::ReadBytes(game.MainArchive());
  sorter.logic.SaveList();
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].title, "Duplicate IDs Found");
  EXPECT_EQ(toolkit.said[0].icon, Icon::Warning);
  EXPECT_EQ(toolkit.said[0].text,
            "Error!  Duplicate ID Number found on line 2\r\n\"0000001002=Beta\"\r\n\r\nList Not "
            "Saved!");
  EXPECT_EQ(test::ReadBytes(game.MainArchive()), archiveBefore);

  // A cancelled input box changes nothing; an answer that is no number is refused
  // over the sorter and asked again, with itself to correct: Beta gets 3000 and the
  // list is saved.
  toolkit.answers = {"", "3x", " 3000 "};
  toolkit.asked.clear();
  // Two calls use up three answers. The first call takes the empty one and ends; the second takes
  // "3x", is refused, and then takes " 3000 " with its blanks dropped. Index 1 is Beta both times
  // because the cancelled call moved nothing.
  for (int i = 0; i < 2; ++i) sorter.logic.EditItem(1);
  ASSERT_EQ(toolkit.said.size(), 2u);
  EXPECT_EQ(toolkit.said[1].icon, Icon::Warning);
  EXPECT_EQ(toolkit.ownerAtMessage[1], &sorter);
  ASSERT_EQ(toolkit.asked.size(), 3u);
  EXPECT_EQ(toolkit.asked[1].preset, "1002");
  EXPECT_EQ(toolkit.asked[2].preset, "3x");
  EXPECT_EQ(toolkit.owner, nullptr);
  EXPECT_EQ(sorter.items, (Items{"0000001002=Alpha_B", "0000002003=Alpha", "0000003000=Beta"}));
  sorter.logic.SaveList();
  ASSERT_EQ(toolkit.said.size(), 3u);
  EXPECT_EQ(toolkit.said[2].text, "IDs Saved!");
  EXPECT_EQ(toolkit.said[2].title, "Orvane DLC Manager");
  EXPECT_EQ(toolkit.said[2].icon, Icon::None);
  // The s suffix keeps the whole literal; without it the string would end at the first NUL.
  EXPECT_EQ(TableInArchive(), "Alpha_B=1002\0Alpha=2003\0Beta=3000"s);

  // Loaded again: the list as saved.
  sorter.logic.Load();
  EXPECT_EQ(sorter.items, (Items{"0000001002=Alpha_B", "0000002003=Alpha", "0000003000=Beta"}));
}

TEST_F(FrmCharTest, AClickOutsideTheListAsksNothing) {
  game.WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}});
  test::FakeSorterView sorter(runner);
  sorter.logic.Load();
  // The list has one item, so 1 is just past its end.
  for (int index : {-1, 1, 7}) sorter.logic.EditItem(index);
  EXPECT_TRUE(toolkit.asked.empty());
  EXPECT_EQ(sorter.items, (Items{"0000001000=A"}));
}

TEST_F(FrmCharTest, WhileTheListSavesNothingElseStartsAndTheWindowStays) {
  game.WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}});
  test::FakeSorterView sorter(runner);
  sorter.logic.Load();
  std::vector<bool> seen;
  // Runs while "IDs Saved!" is on show, still inside the save action, so the edit and the load
  // below are attempted while the runner is busy.
  toolkit.onMessage = [&] {
    seen = {sorter.controlsEnabled, toolkit.busy, sorter.logic.QueryClose()};
    sorter.logic.EditItem(0);
    sorter.logic.Load();
  };
  sorter.logic.SaveList();
  // The callback refers to locals of this test, so it is taken out once the save is over.
  toolkit.onMessage = nullptr;
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].text, "IDs Saved!");
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(toolkit.asked.empty());
  EXPECT_TRUE(sorter.controlsEnabled);
  EXPECT_TRUE(sorter.logic.QueryClose());
}

TEST_F(FrmCharTest, ALoadFailureIsShownWithAnEmptyList) {
  test::FakeSorterView sorter(runner);  // no main archive
  // Old content makes sure that the empty list below comes from the failed load and not from a
  // fresh view.
  sorter.items = {"left over"};
  sorter.logic.Load();
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].icon, Icon::Critical);
  EXPECT_TRUE(sorter.items.empty());
  EXPECT_TRUE(sorter.controlsEnabled);
  EXPECT_FALSE(runner.Busy());
}

TEST(ActionRunner, OneActionAtATimeAndEachFailureShownOnce) {
  test::GameBuilder game;
  test::FakeToolkit toolkit;
  ActionRunner runner(game.Game(), toolkit);
  struct Controls : ActionControls {
    void EnableActionControls(bool on) override { enabled.push_back(on); }
    std::vector<bool> enabled;
  } early, late;
  runner.AddActionControls(early);
  // Starts as true so that the check for false proves that Run refused.
  bool nested = true;
  // Run returns true when the action was started, even though it ends by throwing; false means it
  // was refused.
  EXPECT_TRUE(runner.Run("first", [&] {
    nested = runner.Run("second", [] { ADD_FAILURE() << "ran inside another action"; });
    // A window opened meanwhile is disabled at once.
    runner.AddActionControls(late);
    throw Error("The disk is full.");
  }));
  EXPECT_FALSE(nested);
  // Taken out before the third action, so late sees only the end of the first one.
  runner.RemoveActionControls(late);
  EXPECT_TRUE(runner.Run("third", [] { throw std::runtime_error("odd"); }));
  ASSERT_EQ(toolkit.said.size(), 2u);
  EXPECT_EQ(toolkit.said[0].text, "The disk is full.");
  EXPECT_EQ(toolkit.said[0].icon, Icon::Critical);
  EXPECT_EQ(toolkit.said[1].text, "Unexpected failure: odd");
  // One false and true pair for each action that ran; the refused second one adds nothing.
  EXPECT_EQ(early.enabled, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(late.enabled, (std::vector<bool>{false, true}));
  EXPECT_FALSE(runner.Busy());
  EXPECT_FALSE(toolkit.busy);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST_F(FrmCharTest, ClosingWithUnsavedEditsAsksFirst) {
  game.WithSampleArchives().WithMainArchive(
      {{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\nB=2000\r\n"}});
  test::FakeSorterView view(runner);
  view.logic.Load();
  EXPECT_TRUE(view.logic.QueryClose());  // nothing edited: nothing asked
  EXPECT_TRUE(toolkit.questions.empty());

  toolkit.answers = {"3000"};
  view.logic.EditItem(0);
  ASSERT_TRUE(view.logic.Edited());
  toolkit.yesNo = {false, true};
  EXPECT_FALSE(view.logic.QueryClose());  // No: the window stays with its edits
  EXPECT_TRUE(view.logic.QueryClose());   // Yes: it closes
  ASSERT_EQ(toolkit.questions.size(), 2u);
  EXPECT_EQ(toolkit.questions[0].text,
            "The character list has changes that are not saved.\r\n\r\nClose the window and lose "
            "them?");

  // A cancelled edit changes nothing; a save or a new load leaves nothing to lose.
  view.logic.SaveList();
  EXPECT_FALSE(view.logic.Edited());
  toolkit.answers = {""};
  view.logic.EditItem(0);
  EXPECT_FALSE(view.logic.Edited());
  toolkit.answers = {"4000"};
  view.logic.EditItem(0);
  // Loading drops the 4000 without a question; the count of questions stays at 2 to the end.
  view.logic.Load();
  EXPECT_FALSE(view.logic.Edited());
  EXPECT_TRUE(view.logic.QueryClose());
  EXPECT_EQ(toolkit.questions.size(), 2u);
}

TEST_F(FrmCharTest, ARefusedSaveKeepsTheEditsToLose) {
  game.WithSampleArchives().WithMainArchive(
      {{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\nB=2000\r\n"}});
  test::FakeSorterView view(runner);
  view.logic.Load();
  // A gets 2000, the ID B has.
  toolkit.answers = {"2000"};
  view.logic.EditItem(0);
  view.logic.SaveList();  // duplicate IDs: not saved
  ASSERT_FALSE(toolkit.said.empty());
  EXPECT_EQ(toolkit.said.back().title, "Duplicate IDs Found");
  EXPECT_TRUE(view.logic.Edited());
}

}  // namespace
}  // namespace orvane
