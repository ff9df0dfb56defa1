#include "ui/action_runner.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/error.h"
#include "support/game_builder.h"
#include "transaction/action_log.h"
#include "ui/form1.h"
#include "ui_fakes.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;

constexpr std::string_view kCancelledText = "The action was cancelled before it changed anything.";

// The main window over a game folder where A.ini is installed and B.ini, waiting,
// changes what A.ini changed: installing B.ini asks first, after its staging and
// before its commit.
class CancelTest : public ::testing::Test {
 protected:
  CancelTest() {
    game.WithSampleArchives()
        .WithPackage("A.ini", "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|A|1\r\n")
        .WithPackage("B.ini", "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|B|1\r\n");
    runner = std::make_unique<ActionRunner>(game.Game(), toolkit);
    view = std::make_unique<test::FakeForm1View>(*runner);
    form = std::make_unique<Form1>(*runner, *view);
    form->Load();
    Install("A.ini");
    toolkit.said.clear();
    toolkit.threads.clear();
  }

  void Install(const std::string& name) {
    const Names& names = view->names[PackageList::Pending];
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name;
    view->selected[PackageList::Pending] = static_cast<int>(at - names.begin());
    form->Install();
  }

  test::GameBuilder game;
  test::FakeToolkit toolkit;
  std::unique_ptr<ActionRunner> runner;
  std::unique_ptr<test::FakeForm1View> view;
  std::unique_ptr<Form1> form;
};

// The engine runs on a worker; what it says and asks is shown on the window thread,
// and the worker waits for the answer.
TEST_F(CancelTest, TheActionRunsOnAWorkerAndTalksThroughTheWindowThread) {
  std::thread::id worker;
  ASSERT_TRUE(runner->Run("Trying", [&] {
    worker = std::this_thread::get_id();
    EXPECT_TRUE(runner->ConfirmWarning("Go?", "T"));
    runner->ShowMessage("Said", "T", Icon::None);
  }));
  EXPECT_NE(worker, std::this_thread::get_id());
  ASSERT_EQ(toolkit.threads.size(), 2u);
  for (const auto& id : toolkit.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(toolkit.said.back().text, "Said");
  EXPECT_FALSE(runner->Busy());
  EXPECT_TRUE(view->controlsEnabled);

  // A failure, a crash of the fault seam and the like reach the window thread.
  ASSERT_TRUE(runner->Run("Failing", [] { throw Error("It broke."); }));
  EXPECT_EQ(toolkit.said.back().text, "It broke.");
  EXPECT_EQ(toolkit.said.back().icon, Icon::Critical);
  struct NotAnError {};
  EXPECT_THROW(runner->Run("Crashing", [] { throw NotAnError{}; }), NotAnError);
  EXPECT_FALSE(runner->Busy());
}

// Cancel before the commit: the action stops at its next stage and the game folder
// is as it was, byte for byte; the person is told so.
TEST_F(CancelTest, CancelBeforeTheCommitChangesNothing) {
  const test::FolderSnapshot before = test::SnapshotFolder(game.Root());
  toolkit.onQuestion = [&](const std::string&) {
    EXPECT_TRUE(runner->Busy());
    EXPECT_FALSE(view->controlsEnabled);
    EXPECT_TRUE(runner->Cancel());
  };
  toolkit.yes = true;  // go on with the install; the cancel stops it
  Install("B.ini");
  ASSERT_EQ(toolkit.questions.size(), 1u);
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].text, kCancelledText);
  EXPECT_EQ(toolkit.said[0].icon, Icon::Information);
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  EXPECT_EQ(view->names[PackageList::Pending], (Names{"B.ini"}));
  EXPECT_TRUE(view->controlsEnabled);
  // The log says so.
  const auto log = ReadActionLog(game.Game());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().outcome, "cancelled");
  EXPECT_EQ(log.back().package, "B.ini");
  EXPECT_FALSE(runner->Cancel()) << "nothing runs";

  // The next action is not cancelled by the last one's Cancel.
  toolkit.onQuestion = nullptr;
  toolkit.said.clear();
  Install("B.ini");
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].text, "B.ini Installed!");
}

// Once the commit has begun Cancel is refused and the action completes; its
// progress window no longer offers Cancel.
TEST_F(CancelTest, CancelAfterTheCommitBeganIsIgnored) {
  bool refused = false;
  toolkit.onMessage = [&] {
    if (toolkit.said.back().text != "B.ini Installed!") return;
    EXPECT_TRUE(runner->CommitBegun());
    refused = !runner->Cancel();
  };
  Install("B.ini");
  EXPECT_TRUE(refused);
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(view->names[PackageList::Installed], (Names{"A.ini", "B.ini"}));
}

// Closing the main window during an action asks whether to cancel it: No keeps it
// running; Yes cancels it and the window closes once it has stopped.
TEST_F(CancelTest, ClosingDuringAnActionAsksWhetherToCancelIt) {
  const test::FolderSnapshot before = test::SnapshotFolder(game.Root());
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    toolkit.questions.clear();
    toolkit.said.clear();
    toolkit.onQuestion = [&](const std::string& text) {
      if (text.find("Go on with it?") == std::string::npos) return;
      toolkit.yesNo.push_front(yes);  // the answer to closing, asked first
      EXPECT_FALSE(form->QueryClose());
      EXPECT_EQ(runner->CancelRequested(), yes);
    };
    toolkit.yes = yes;  // No: the install itself is declined, so nothing changes either
    Install("B.ini");
    ASSERT_EQ(toolkit.questions.size(), 2u);
    EXPECT_EQ(toolkit.questions[1].text, kCloseDuringActionQuestion);
    EXPECT_EQ(view->closeAsked, yes ? 1 : 0);
    if (yes) {
      ASSERT_EQ(toolkit.said.size(), 1u);
      EXPECT_EQ(toolkit.said[0].text, kCancelledText);
    }
    EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  }
  // No action: the window closes at once.
  EXPECT_TRUE(form->QueryClose());
}

TEST(StageFraction, TheLastNOfMOfTheStage) {
  const struct {
    std::string_view stage;
    std::optional<double> done;
  } cases[] = {
      {"Editing the configuration archive: line 401 of 1,000", 0.4},
      {"Patching assets 3 of 4", 0.5},
      {"Patching assets 1 of 1", std::nullopt},
      {"Checking the package", std::nullopt},
      {"Reverting 3 of", std::nullopt},
      {"line 5 of 0", std::nullopt},
      {"line 0 of 5", std::nullopt},
      {"line 7 of 5", std::nullopt},
      {"The Best of 3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StageFraction(c.stage), c.done) << c.stage;
}

}  // namespace
}  // namespace orvane
