/*
 * Drives the main window's logic over real files in a throwaway game folder, with fakes standing
 * in for the toolkit and the views, so that clicks, dialogs and messages become plain calls and
 * recorded data. A test lays out the folder first, then opens the window, puts a selection into
 * the fake view and calls the same entry points a button would. The form reads its input from the
 * view and writes lists, description and picture back to it, while messages and questions collect
 * in the toolkit. Answers must be queued in the toolkit before the call that asks for them.
 * Handlers hooked to a message run in the middle of an action, and that is how the tests look at
 * the state while it is still busy.
 */
#include "ui/form1.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/download_builder.h"
#include "support/environment.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"
#include "ui/action_runner.h"
#include "ui/frm_char.h"
#include "ui_fakes.h"
#include "platform/game_folder.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;

// Begins with the bytes that open a JPEG file; the rest is filler, and the tests compare it whole.
// The space after \xE0 is needed: a hex escape takes in each hex digit that follows, so an "a"
// right behind it would become part of the escape.
const std::string kJpeg = "\xFF\xD8\xFF\xE0 a picture";

// The folder is built before Open(), because Load() reads the lists there. Until Open() has run
// the three pointers are null, so neither View() nor Click() may be used. Tests that need a fresh
// folder or window for each round build their own local set instead.
class Form1Test : public ::testing::Test {
 protected:
  // The window after start-up, on the game folder as built so far.
  Form1& Open() {
    // The view is built on the runner and the form on both, which fixes this order. On a second
    // Open() this line would destroy the old runner while the old view and form still exist, so a
    // test that reopens the window resets form_, view_ and runner_ first, in that order.
    runner_ = std::make_unique<ActionRunner>(game.Game(), toolkit);
    view_ = std::make_unique<test::FakeForm1View>(*runner_);
    form_ = std::make_unique<Form1>(*runner_, *view_);
    form_->Load();
    return *form_;
  }
  test::FakeForm1View& View() { return *view_; }

  // A click on the item named name of one list.
  void Click(PackageList list, const std::string& name) {
    const Names& names = view_->names[list];
    // The view holds a selection as an index, so the name is looked up in the list as shown now.
    // The match is exact, including case.
    const auto at = std::find(names.begin(), names.end(), name);
    // A fatal assertion leaves only this helper, not the test that called it: after a failed
    // lookup the test runs on with the old selection.
    ASSERT_NE(at, names.end()) << name;
    // The selection has to be set before the call, since ShowPackageInfo is told only which list
    // was clicked, not which item.
    view_->selected[list] = static_cast<int>(at - names.begin());
    form_->ShowPackageInfo(list);
  }

  // Members are destroyed in reverse order, so the form goes before the view, the view before the
  // runner, and all three before the toolkit and the folder they were built on.
  test::GameBuilder game;
  test::FakeToolkit toolkit;
  std::unique_ptr<ActionRunner> runner_;
  std::unique_ptr<test::FakeForm1View> view_;
  std::unique_ptr<Form1> form_;
};

TEST_F(Form1Test, OpensWithBothListsAndThePlaceholderText) {
  game.WithPackage("b pack.ini", "[Description]\r\nline1=B\r\n")
      .WithPackage("A Pack.ini", "[Description]\r\nline1=A\r\n", kJpeg)
      .WithPendingFile("notes.txt", "not a package")
      .WithInstalledFile("Old.INI", "[Description]\r\nline1=Old\r\n");
  Form1& form = Open();
  // Only the packages are listed: notes.txt lies in the same folder and is left out.
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"A Pack.ini", "b pack.ini"}));
  // The extension is matched without regard to case, and the name is shown as it is spelled on
  // disk.
  EXPECT_EQ(View().names[PackageList::Installed], (Names{"Old.INI"}));
  EXPECT_EQ(form.PackageNames(PackageList::Pending), View().names[PackageList::Pending]);
  // With nothing clicked yet the description is still the placeholder, not an empty text.
  EXPECT_EQ(form.Description(), "Text1");
  EXPECT_FALSE(form.HasPreview());
  EXPECT_TRUE(toolkit.said.empty());
}

TEST_F(Form1Test, InstallAndUnInstallWithoutASelectionDoNothing) {
  game.WithSampleArchives()
      .WithPackage("Pack.ini", "[Files]\r\nline1=a.pak\r\n")
      .WithPendingFile("a.pak", "asset")
      .WithInstalledFile("Old.ini", "[Files]\r\nline1=b.pak\r\n");
  // Taken before the window opens, so the comparison at the end also covers loading: start-up must
  // leave the game folder untouched too.
  const auto before = test::SnapshotFolder(game.Root());
  Form1& form = Open();
  form.Install();
  form.UnInstall();
  EXPECT_TRUE(toolkit.said.empty());
  // The busy state is checked as well as the messages, so an action that started and stayed silent
  // would not go unnoticed.
  EXPECT_FALSE(toolkit.busy);
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
}

// The completion message is the vantage point here: it is shown while the action still counts as
// running, so its handler can record the locked state and try to start other things. What the
// handler saw is asserted after Install() has returned.
TEST_F(Form1Test, InstallRunsAloneWithTheControlsDisabledThenRefreshesTheLists) {
  game.WithSampleArchives()
      .WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}})
      .WithPackage("Pack.ini", "[Files]\nline1=fighters\\pack.pak\n[Description]\nline1=Pack\n",
                   kJpeg)
      .WithPendingFile("fighters/pack.pak", "asset bytes")
      .WithAsset("fighters/base.pak", "base")
      .WithPackage("Other.ini", "[Description]\r\nline1=Other\r\n");
  Form1& form = Open();
  form.OpenCharacterSorter();
  ASSERT_NE(View().sorter, nullptr);
  // Copies, not references: by the time these are checked the controls are enabled again and the
  // lists may have moved on.
  struct Seen {
    bool mainControls, sorterControls, busy, mayClose, sorterMayClose;
    Names pending, installed;
    std::string description;
  };
  std::vector<Seen> seen;
  // The handler runs inside form.Install(), so each call it makes is a nested one that the form or
  // the sorter has to turn away.
  toolkit.onMessage = [&] {
    seen.push_back({View().controlsEnabled, View().sorter->controlsEnabled, toolkit.busy,
                    form.QueryClose(), View().sorter->logic.QueryClose(), View().names[PackageList::Pending],
                    View().names[PackageList::Installed], View().description});
    // Nothing else starts meanwhile, and a click on a package shows nothing under it.
    View().selected[PackageList::Pending] = 0;
    // None of these calls may leave a trace. The checks below rely on that: a single message, no
    // enlarged preview, no input asked for by EditItem, and an empty description although index 0
    // was selected.
    form.ShowPackageInfo(PackageList::Pending);
    form.EnlargePreview();
    form.Install();
    form.UnInstall();
    View().sorter->logic.Load();
    View().sorter->logic.SaveList();
    View().sorter->logic.EditItem(0);
  };
  Click(PackageList::Pending, "Pack.ini");
  form.Install();
  // The handler refers to locals of this test, while the toolkit belongs to the fixture and
  // outlives them, so it is unhooked as soon as the action is over.
  toolkit.onMessage = nullptr;

  // Exactly one message, which also shows that the nested Install() and UnInstall() reported
  // nothing.
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].text, "Pack.ini Installed!");
  EXPECT_EQ(toolkit.said[0].title, "Orvane DLC Manager");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(View().enlarged.has_value());
  EXPECT_FALSE(seen[0].mainControls || seen[0].sorterControls);
  EXPECT_TRUE(seen[0].busy);
  EXPECT_FALSE(seen[0].mayClose || seen[0].sorterMayClose);
  // The lists were brought up to date before the completion message.
  EXPECT_EQ(seen[0].pending, (Names{"Other.ini"}));
  EXPECT_EQ(seen[0].installed, (Names{"Pack.ini"}));
  // EditItem(0) in the handler would have asked for a new number; nothing was asked, so the sorter
  // refused it.
  EXPECT_TRUE(toolkit.asked.empty());
  EXPECT_NE(View().sorter, nullptr);

  EXPECT_TRUE(View().controlsEnabled);
  EXPECT_TRUE(View().sorter->controlsEnabled);
  EXPECT_FALSE(toolkit.busy);
  EXPECT_FALSE(runner_->Busy());
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"Other.ini"}));
  EXPECT_EQ(View().names[PackageList::Installed], (Names{"Pack.ini"}));
  // The selection the person made meanwhile stays.
  EXPECT_EQ(View().selected[PackageList::Pending], 0);
  EXPECT_TRUE(std::filesystem::exists(game.Installed() / "Pack.ini.jpg"));
  EXPECT_EQ(test::ReadBytes(game.Assets() / "fighters" / "pack.pak"), "asset bytes");
  // The installed package is selected nowhere now: its description and picture went
  // with it, already at the message, rather than stand under another selection.
  EXPECT_EQ(seen[0].description, "");
  EXPECT_EQ(form.Description(), "");
  EXPECT_EQ(View().description, "");
  EXPECT_FALSE(form.HasPreview());
  EXPECT_TRUE(View().picture.empty());
}

TEST_F(Form1Test, AfterAnActionOnlyTheInfoOfASelectedPackageStays) {
  game.WithSampleArchives()
      .WithPackage("A.ini", "[Description]\r\nline1=A\r\n", kJpeg)
      .WithInstalledFile("B.ini", "[Description]\r\nline1=B\r\n")
      .WithInstalledFile("B.ini.jpg", kJpeg);
  Form1& form = Open();
  // B stays selected in its list while A is installed beside it: B is still shown.
  Click(PackageList::Installed, "B.ini");
  // The index is set directly rather than through Click(), because a click would show A's
  // description and B would no longer be the package on display.
  View().selected[PackageList::Pending] = 0;
  form.Install();
  ASSERT_EQ(View().names[PackageList::Installed], (Names{"A.ini", "B.ini"}));
  // The selection follows the name, not the position: B.ini was at 0, A.ini is now sorted in ahead
  // of it, so B.ini is at 1.
  EXPECT_EQ(View().selected[PackageList::Installed], 1);
  // Each description line ends in a line break and the whole text in one more, hence two after the
  // single line "B".
  EXPECT_EQ(View().description, "B\r\n\r\n");
  EXPECT_TRUE(form.HasPreview());

  // B itself is removed: it moves to the pending list, unselected, and is shown no more.
  form.UnInstall();
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"B.ini"}));
  EXPECT_EQ(View().selected[PackageList::Pending], -1);
  EXPECT_EQ(View().description, "");
  EXPECT_TRUE(View().picture.empty());
  EXPECT_FALSE(form.HasPreview());
  ASSERT_EQ(toolkit.said.size(), 2u);

  // A refresh (F5, the folder watch) that takes the shown package away clears it too.
  Click(PackageList::Pending, "B.ini");
  ASSERT_EQ(View().description, "B\r\n\r\n");
  // The file is removed behind the window's back, so only the refresh can notice it.
  std::filesystem::remove(game.Pending() / "B.ini");
  form.RefreshLists();
  EXPECT_EQ(View().selected[PackageList::Pending], -1);
  EXPECT_EQ(View().description, "");
  EXPECT_TRUE(View().picture.empty());
  EXPECT_FALSE(form.HasPreview());
}

// Both settings start from the same installed state. With files only, the package's files go back
// to the pending folder but its edits to the archive stay; otherwise the edits are taken out as
// well.
TEST_F(Form1Test, UnInstallTakesTheScopeFromTheCheckBox) {
  for (const bool filesOnly : {true, false}) {
    SCOPED_TRACE(filesOnly ? "files only" : "everything");
    // A game folder, toolkit and window of its own for each round, so that the second does not
    // start from the archive the first one left edited.
    test::GameBuilder one;
    one.WithSampleArchives()
        .WithPackage("Pack.ini",
                     "[Files]\r\nline1=pack.pak\r\n[ini]\r\nline1=mk9game.ini|S|K|V|1\r\n")
        .WithPendingFile("pack.pak", "asset");
    const auto original = test::MembersOf(one.MainArchive());
    test::FakeToolkit said;
    ActionRunner runner(one.Game(), said);
    test::FakeForm1View view(runner);
    Form1 form(runner, view);
    form.Load();
    view.selected[PackageList::Pending] = 0;
    form.Install();
    const auto installed = test::MembersOf(one.MainArchive());
    // Without this the rest would prove nothing: if the install had not changed the archive,
    // "unchanged since the install" and "back to the start" would be the same.
    ASSERT_NE(installed, original);

    view.filesOnly = filesOnly;
    view.selected[PackageList::Installed] = 0;
    form.UnInstall();
    ASSERT_EQ(said.said.size(), 2u);
    // Message 0 belongs to the install and message 1 to the removal, since the list is not cleared
    // in between.
    EXPECT_EQ(said.said[1].text, "Pack.ini UnInstalled!");
    EXPECT_EQ(view.names[PackageList::Pending], (Names{"Pack.ini"}));
    EXPECT_TRUE(view.names[PackageList::Installed].empty());
    EXPECT_TRUE(std::filesystem::exists(one.Pending() / "pack.pak"));
    const auto after = test::MembersOf(one.MainArchive());
    if (filesOnly) {
      EXPECT_EQ(after, installed);
    } else {
      // The edited member is checked for the key only, not for equality with its original text.
      // The ini line S|K|V becomes "K=V" in mk9game.ini, present after the install and gone after
      // the removal. The member that was not edited must match exactly.
      ASSERT_EQ(after.size(), original.size());
      EXPECT_EQ(after[1].first, "mk9game.ini");
      EXPECT_NE(installed[1].second.find("K=V"), std::string::npos);
      EXPECT_EQ(after[1].second.find("K=V"), std::string::npos);
      EXPECT_EQ(after[0], original[0]);
    }
  }
}

// An install that takes over what an installed package changed asks first: No
// changes nothing, Yes goes on.
TEST_F(Form1Test, TakingOverAnotherPackagesChangeAsksFirst) {
  game.WithSampleArchives()
      .WithPackage("A.ini", "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|A|1\r\n")
      .WithPackage("B.ini", "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|B|1\r\n");
  Form1& form = Open();
  Click(PackageList::Pending, "A.ini");
  form.Install();
  ASSERT_TRUE(toolkit.questions.empty());
  const test::FolderSnapshot withA = test::SnapshotFolder(game.Root());
  // No comes first because it must leave everything as it was, so that the Yes round meets the
  // same state. The questions are not cleared between rounds, which is why the count goes from 1
  // to 2.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    toolkit.yes = yes;
    toolkit.said.clear();
    Click(PackageList::Pending, "B.ini");
    form.Install();
    ASSERT_EQ(toolkit.questions.size(), yes ? 2u : 1u);
    EXPECT_NE(toolkit.questions.back().text.find(
                  "the key coalesced.ini:mk9game.ini:DefaultPlayer:Name, which A.ini set"),
              std::string::npos)
        << toolkit.questions.back().text;
    // The tail of the question is fixed because other tests recognise this question by it.
    EXPECT_TRUE(toolkit.questions.back().text.ends_with("Go on with it?"));
    if (!yes) {
      EXPECT_TRUE(toolkit.said.empty());
      EXPECT_EQ(test::SnapshotFolder(game.Root()), withA);
    } else {
      ASSERT_EQ(toolkit.said.size(), 1u);
      EXPECT_EQ(toolkit.said[0].text, "B.ini Installed!");
      EXPECT_EQ(View().names[PackageList::Installed], (Names{"A.ini", "B.ini"}));
    }
  }
}

// The start-up check names a game file an update changed; "Re-apply packages" puts the
// package onto it and the line goes; "Restore the game's originals" asks first.
TEST_F(Form1Test, TheWindowSaysWhenGameFilesChangedAndReappliesOrRestores) {
  game.WithSampleArchives().WithPackage(
      "A.ini", "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|A|1\r\n");
  // The raw bytes of the archive before any install, kept to show at the end that restoring does
  // not bring back this older state.
  const std::string shipped = test::ReadBytes(game.MainArchive());
  {
    // The block limits this reference to the first window, which is destroyed further down before
    // a second one is opened.
    Form1& form = Open();
    EXPECT_EQ(form.Attention(), "");
    Click(PackageList::Pending, "A.ini");
    form.Install();
    EXPECT_EQ(View().attention, "");
  }
  // The game's update: the archive as shipped again, with a member changed.
  std::vector<test::Member> updated = test::SampleMembers();
  updated[0].second += "\r\n[Engine.Updated]\r\nVersion=2";
  // The new archive is built from the sample members, so A's edit is missing from it just as the
  // update's new section is present.
  game.WithMainArchive(updated);
  // Closes the first window, dependents before what they were built on. Opening again then acts as
  // a restart, and the check made at start-up finds the changed archive.
  form_.reset();
  view_.reset();
  runner_.reset();
  Form1& form = Open();
  EXPECT_NE(View().attention.find("was changed outside the tool"), std::string::npos)
      << View().attention;
  toolkit.said.clear();
  form.ReapplyPackages();
  EXPECT_EQ(View().attention, "");
  // Both changes have to be there: the package's key put back, and the update's own section kept,
  // so the archive was edited as it stands now and not replaced by a saved copy.
  const std::string player = test::MemberOf(game.MainArchive(), "mk9game.ini");
  EXPECT_NE(player.find("Name=A"), std::string::npos) << player;
  EXPECT_NE(test::MemberOf(game.MainArchive(), "DefaultEngine.ini").find("Version=2"),
            std::string::npos);

  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    toolkit.yes = yes;
    toolkit.questions.clear();
    form.RestoreOriginals();
    ASSERT_EQ(toolkit.questions.size(), 1u);
    // No leaves A.ini installed and the Yes round then removes it, so the order of the rounds
    // matters here too.
    EXPECT_EQ(View().names[PackageList::Installed], yes ? Names{} : Names{"A.ini"});
  }
  // The originals are now the updated ones.
  EXPECT_NE(test::ReadBytes(game.MainArchive()), shipped);
  // Member 0 holds the update's text again, and the archive differs from the one first shipped:
  // what counts as the original moved on when the packages were re-applied.
  EXPECT_EQ(test::MembersOf(game.MainArchive())[0].second, updated[0].second);
  EXPECT_EQ(View().attention, "");
}

TEST_F(Form1Test, AFailureIsShownOnceAndTheWindowGoesOn) {
  // No main archive: the install cannot read it.
  game.WithPackage("Pack.ini", "[ini]\r\nline1=mk9game.ini|S|K|V|1\r\n");
  // Opening the window works without an archive; the failure comes only when the install needs to
  // read it.
  Form1& form = Open();
  Click(PackageList::Pending, "Pack.ini");
  form.Install();
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].icon, Icon::Critical);
  EXPECT_FALSE(runner_->Busy());
  EXPECT_FALSE(toolkit.busy);
  EXPECT_TRUE(View().controlsEnabled);
  // The failed install leaves the package in the pending list, so it can be tried again.
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"Pack.ini"}));
}

// The picture belongs to a package by its full name plus ".jpg", so A.ini goes with A.ini.jpg.
// Clicks alternate between packages with and without one, so that each step would show something
// left over from the click before.
TEST_F(Form1Test, DescriptionAndPreviewFollowTheClickedPackage) {
  game.WithPackage("A.ini",
                   "[Description]\r\nline1=First\\nSecond\r\nline2=Third\r\nline4=never shown\r\n",
                   kJpeg)
      .WithPackage("B.ini", "[Description]\r\nline1=No picture\r\n")
      .WithPendingFile("B.jpg", kJpeg)  // not B.ini.jpg: not B's picture
      .WithPackage("C.ini", "[Description]\r\nline1=C\r\n", "not a JPEG at all")
      .WithInstalledFile("D.ini", "[Description]\r\nline1=Installed\r\n")
      .WithInstalledFile("D.ini.jpg", kJpeg);
  Form1& form = Open();

  Click(PackageList::Pending, "A.ini");
  // The backslash and n inside line1 are two characters in the file and turn into a line break on
  // display. Reading goes on number by number and ends at the first gap: line3 is missing, so
  // line4 is not reached.
  EXPECT_EQ(View().description, "First\r\nSecond\r\nThird\r\n\r\n");
  EXPECT_EQ(form.Description(), View().description);
  EXPECT_EQ(form.Preview(), kJpeg);
  EXPECT_EQ(View().picture, kJpeg);

  Click(PackageList::Pending, "B.ini");
  EXPECT_EQ(View().description, "No picture\r\n\r\n");
  EXPECT_FALSE(form.HasPreview());
  EXPECT_TRUE(View().picture.empty());

  // A picture that does not decode leaves the preview empty, without a message.
  Click(PackageList::Pending, "A.ini");
  // A was clicked just before, so a preview is there to be cleared; without it an empty preview
  // would prove little.
  Click(PackageList::Pending, "C.ini");
  EXPECT_EQ(View().description, "C\r\n\r\n");
  EXPECT_FALSE(form.HasPreview());

  Click(PackageList::Installed, "D.ini");
  EXPECT_EQ(View().description, "Installed\r\n\r\n");
  EXPECT_EQ(form.Preview(), kJpeg);
  // Each list keeps its own selection.
  EXPECT_EQ(View().selected[PackageList::Pending], 2);
  EXPECT_TRUE(toolkit.said.empty());
}

// One package and the text a click on it must show. The first field only labels the case in a
// failure report.
struct DescriptionCase {
  const char* what;
  std::string package;  // "" : the file is gone when it is clicked
  std::string shown;
};

TEST_F(Form1Test, DescriptionTextOfTheClickedPackage) {
  // The longest value that is shown whole. With "yz" added it is 10001 characters long and the
  // last two are dropped, so both cases expect the same text.
  const std::string longLine(9999, 'x');
  const std::vector<DescriptionCase> cases = {
      {"two line breaks in a line", "[Description]\r\nline1=a\\nb\\nc\r\n", "a\r\nb\r\nc\r\n\r\n"},
      {"line2 missing", "[Description]\r\nline1=one\r\nline3=three\r\n", "one\r\n\r\n"},
      {"no description section", "[Files]\r\nline1=x.pak\r\n", "\r\n"},
      {"longest value whole", "[Description]\r\nline1=" + longLine + "\r\n", longLine + "\r\n\r\n"},
      {"longer value cut", "[Description]\r\nline1=" + longLine + "yz\r\n", longLine + "\r\n\r\n"},
      {"package file gone", "", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::GameBuilder one;
    one.WithPackage("P.ini", c.package.empty() ? "[Description]\r\nline1=P\r\n" : c.package);
    ActionRunner runner(one.Game(), toolkit);
    test::FakeForm1View view(runner);
    Form1 form(runner, view);
    form.Load();
    // Removed after Load(), so the name is still listed and the click meets a file that is gone.
    // The result is the bare closing line break, the same as for a package without a description.
    if (c.package.empty()) std::filesystem::remove(one.Pending() / "P.ini");
    view.selected[PackageList::Pending] = 0;
    form.ShowPackageInfo(PackageList::Pending);
    EXPECT_EQ(view.description, c.shown);
    EXPECT_FALSE(form.HasPreview());
  }
  // The cases share the fixture's toolkit, so this one check covers them all: not even the missing
  // file brings up a message.
  EXPECT_TRUE(toolkit.said.empty());
}

TEST_F(Form1Test, TheEnlargedPreviewOpensOnlyWithAPictureAndClosesOnAClick) {
  game.WithPackage("A.ini", "[Description]\r\nline1=A\r\n", kJpeg)
      .WithPackage("B.ini", "[Description]\r\nline1=B\r\n");
  Form1& form = Open();
  form.EnlargePreview();
  EXPECT_FALSE(View().enlarged);

  Click(PackageList::Pending, "A.ini");
  // The fake's screen area is what the size is worked out from, so it is set before the preview is
  // opened.
  View().screen = {0, 0, 1600, 1200};
  form.EnlargePreview();
  ASSERT_TRUE(View().enlarged);
  // Left, top, width and height. The picture takes the full width of 1600 and a height of 900, a
  // ratio of 16 to 9; the 300 left over of 1200 is split evenly, which puts the top at 150.
  EXPECT_EQ(*View().enlarged, (Rect{0, 150, 1600, 900}));
  // Again while it is open: the same steps on the open window.
  View().screen = {1920, 0, 1920, 1080};
  form.EnlargePreview();
  // A screen that starts at 1920 and has the same ratio is filled completely, and the rectangle
  // keeps the screen's own offset.
  EXPECT_EQ(*View().enlarged, (Rect{1920, 0, 1920, 1080}));

  form.EnlargedPreviewClicked();
  EXPECT_FALSE(View().enlarged);
  EXPECT_TRUE(form.HasPreview());  // the main window keeps its picture

  Click(PackageList::Pending, "B.ini");
  form.EnlargePreview();
  EXPECT_FALSE(View().enlarged);
}

TEST_F(Form1Test, TheSorterOpensOnceAndIsThenOnlyBroughtForward) {
  game.WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\nB=2000\r\n"}});
  Form1& form = Open();
  form.OpenCharacterSorter();
  ASSERT_NE(View().sorter, nullptr);
  // The number is padded to ten digits and comes first: 1000 becomes 0000001000. At equal length,
  // ordering by text is the same as ordering by number.
  EXPECT_EQ(View().sorter->items, (Names{"0000001000=A", "0000002000=B"}));
  EXPECT_EQ(View().raised, 0);

  // The answer to the prompt that EditItem(0) brings up. A goes from 1000 to 3000 and so moves
  // behind B with 2000.
  toolkit.answers = {"3000"};
  View().sorter->logic.EditItem(0);
  const Names edited = {"0000002000=B", "0000003000=A"};
  ASSERT_EQ(View().sorter->items, edited);
  // Kept only to compare identity: the same address later means that no second sorter was made.
  test::FakeSorterView* first = View().sorter.get();
  form.OpenCharacterSorter();
  EXPECT_EQ(View().sorter.get(), first);
  EXPECT_EQ(View().raised, 1);
  // Loading again would have read 1000 back from the archive and lost the edit.
  EXPECT_EQ(View().sorter->items, edited);  // not loaded again

  // Closing the main window closes the sorter and the enlarged preview with it, once
  // the person agrees to lose the sorter's edits.
  View().enlarged = Rect{0, 0, 1, 1};
  // One answer for each attempt to close. The refusal must leave both extra windows open; the
  // agreement closes them.
  toolkit.yesNo = {false, true};
  EXPECT_FALSE(form.QueryClose());
  EXPECT_EQ(View().sorter.get(), first);
  EXPECT_TRUE(View().enlarged);
  EXPECT_TRUE(form.QueryClose());
  ASSERT_EQ(toolkit.questions.size(), 2u);
  EXPECT_EQ(toolkit.questions[0].text,
            "The character list has changes that are not saved.\r\n\r\nClose the window and "
            "lose them?");
  EXPECT_EQ(toolkit.questions[0].title, "Character Content ID Sorter");
  EXPECT_EQ(View().sorter, nullptr);
  EXPECT_FALSE(View().enlarged);
}

TEST_F(Form1Test, TheSorterDoesNotOpenWhileAnActionRuns) {
  game.WithSampleArchives().WithPackage("Pack.ini", "[Description]\r\nline1=Pack\r\n");
  Form1& form = Open();
  // Asks for the sorter from inside the install, while its completion message is up.
  toolkit.onMessage = [&] { form.OpenCharacterSorter(); };
  Click(PackageList::Pending, "Pack.ini");
  form.Install();
  toolkit.onMessage = nullptr;
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(View().sorter, nullptr);
  // The same call works once the action is over, so the refusal came from the running action and
  // not from the setup.
  form.OpenCharacterSorter();
  EXPECT_NE(View().sorter, nullptr);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST_F(Form1Test, TheListsFollowTheirFoldersAndKeepTheSelection) {
  game.WithPackage("B.ini", "[Description]\r\nline1=B\r\n");
  Form1& form = Open();
  EXPECT_EQ(toolkit.watched,
            (std::vector<Path>{game.Game().PendingFolder(), game.Game().InstalledFolder()}));
  Click(PackageList::Pending, "B.ini");

  // A package copied in while the window is open appears; the selection stays on B.
  test::WriteBytes(game.Pending() / "A.ini", "[Description]\r\nline1=A\r\n");
  // Stands for the folder watch reporting a change.
  toolkit.Changed();
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"A.ini", "B.ini"}));
  // B.ini moved from 0 to 1 when A.ini was sorted in, and the selection went with it.
  EXPECT_EQ(View().selected[PackageList::Pending], 1);
  EXPECT_EQ(form.Description(), "B\r\n\r\n");

  // On activation (the fallback when no watch sees it) and F5 alike.
  test::WriteBytes(game.Installed() / "C.ini", "");
  form.FoldersChanged();
  EXPECT_EQ(View().names[PackageList::Installed], (Names{"C.ini"}));
  std::filesystem::remove(game.Pending() / "B.ini");
  form.RefreshLists();
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"A.ini"}));
  // The selected package is gone, so nothing is selected; the selection does not slip to A.ini,
  // which remains.
  EXPECT_EQ(View().selected[PackageList::Pending], -1);
  EXPECT_TRUE(toolkit.said.empty());
}

// A change reported during an action is not acted on at once, but must not be lost either: the
// list has to show the new file when the action is done.
TEST_F(Form1Test, NoRefreshFromTheWatchWhileAnActionRuns) {
  game.WithSampleArchives().WithPackage("Pack.ini", "[Description]\r\nline1=Pack\r\n");
  Form1& form = Open();
  std::vector<Names> shownMeanwhile;
  toolkit.onMessage = [&] {
    test::WriteBytes(game.Pending() / "New.ini", "");
    toolkit.Changed();
    shownMeanwhile.push_back(View().names[PackageList::Pending]);
  };
  Click(PackageList::Pending, "Pack.ini");
  form.Install();
  toolkit.onMessage = nullptr;
  ASSERT_EQ(shownMeanwhile.size(), 1u);
  // Pack.ini has already left the pending list and New.ini, though on disk by now, has not been
  // picked up.
  EXPECT_EQ(shownMeanwhile[0], Names{});
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"New.ini"}));  // after the action
}

TEST_F(Form1Test, AddPackageCopiesItAndTheListShowsItBeforeTheMessage) {
  test::TempDir download;
  test::WriteBytes(download.path() / "Pack.ini", "[Files]\r\nline1=pack.pak\r\n");
  test::WriteBytes(download.path() / "pack.pak", "asset");
  // The first dialog opens where downloads land, not in the program's current folder.
  test::TempDir home;
  std::filesystem::create_directories(home.path() / "Downloads");
#ifdef _WIN32
  // The starting folder is looked up under the user's home, so home is pointed at a temporary
  // folder, through the variable this platform uses, before the window is opened.
  const test::ScopedEnvironment homeIs("USERPROFILE", PathToBytes(home.path()));
#else
  const test::ScopedEnvironment homeIs("HOME", PathToBytes(home.path()));
#endif
  Form1& form = Open();
  std::vector<Names> shownAtMessage;
  toolkit.onMessage = [&] { shownAtMessage.push_back(View().names[PackageList::Pending]); };

  // No file has been given to the toolkit yet, so the chooser comes back empty, as if it had been
  // cancelled.
  form.AddPackageClicked();  // cancelled: nothing
  EXPECT_TRUE(toolkit.said.empty());
  ASSERT_EQ(toolkit.chooserOpened.size(), 1u);
  EXPECT_EQ(toolkit.chooserOpened[0].start, home.path() / "Downloads");
  toolkit.files = {download.path() / "Pack.ini"};
  form.AddPackageClicked();
  ASSERT_EQ(toolkit.chooserOpened.size(), 2u);
  EXPECT_EQ(toolkit.chooserOpened[1].title, "Add package");
  ASSERT_EQ(toolkit.said.size(), 1u);
  // Two files: the package itself and pack.pak, which its [Files] section names and which is
  // fetched from beside it.
  EXPECT_EQ(toolkit.said[0].text, "Pack.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");
  EXPECT_EQ(shownAtMessage, (std::vector<Names>{{"Pack.ini"}}));
  EXPECT_EQ(test::ReadBytes(game.Pending() / "pack.pak"), "asset");

  // The next dialog opens where the last package came from.
  form.AddPackageClicked();
  // Index 2 is the third dialog. It no longer starts in Downloads but in the folder Pack.ini was
  // added from.
  EXPECT_EQ(toolkit.chooserOpened[2].start, download.path());
}

TEST_F(Form1Test, DroppedPackagesAreAddedOneByOneAndARefusalIsTold) {
  test::TempDir download;
  // Both packages bring a file of the same name with different content, so the second cannot be
  // added without overwriting what the first one brought.
  test::WriteBytes(download.path() / "one" / "One.ini", "[Files]\r\nline1=same.pak\r\n");
  test::WriteBytes(download.path() / "one" / "same.pak", "one's");
  test::WriteBytes(download.path() / "two" / "Two.ini", "[Files]\r\nline1=same.pak\r\n");
  test::WriteBytes(download.path() / "two" / "same.pak", "two's");
  Form1& form = Open();
  // A folder holding a package and the package file itself are accepted as drops; an asset on its
  // own is not.
  EXPECT_TRUE(IsPackageDrop(download.path() / "one"));
  EXPECT_TRUE(IsPackageDrop(download.path() / "one" / "One.ini"));
  EXPECT_FALSE(IsPackageDrop(download.path() / "one" / "same.pak"));
  form.AddPackages({download.path() / "one", download.path() / "two"});
  // One message for each package. The refusal of the second does not undo the first, whose
  // same.pak keeps its content.
  ASSERT_EQ(toolkit.said.size(), 2u);
  EXPECT_EQ(toolkit.said[0].icon, Icon::Information);
  EXPECT_EQ(toolkit.said[1].icon, Icon::Critical);
  EXPECT_NE(toolkit.said[1].text.find("same.pak"), std::string::npos) << toolkit.said[1].text;
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"One.ini"}));
  EXPECT_EQ(test::ReadBytes(game.Pending() / "same.pak"), "one's");
  EXPECT_TRUE(View().controlsEnabled);
}

// A downloaded archive is added as it is; of several packages in it the person chooses.
TEST_F(Form1Test, ArchivesAreAddedAndOfSeveralPackagesThePersonChooses) {
  test::TempDir download;
  const Path single = download.path() / "Single.7z";
  test::WriteDownload(single, test::DownloadFormat::SevenZip,
                      {{"Single/Single.ini", "[Files]\r\nline1=single.pak\r\n"},
                       {"Single/single.pak", "single"}});
  const Path bundle = download.path() / "Bundle.zip";
  test::WriteDownload(bundle, test::DownloadFormat::Zip,
                      {{"One/One.ini", "[Files]\r\nline1=one.pak\r\n"},
                       {"One/one.pak", "one"},
                       {"Two/Two.ini", "[Files]\r\nline1=two.pak\r\n"},
                       {"Two/two.pak", "two"}});
  const Path hostile = download.path() / "Hostile.zip";
  test::WriteDownload(hostile, test::DownloadFormat::Zip,
                      {{"Evil/Evil.ini", "[Files]\r\nline1=evil.pak\r\n"},
                       {"Evil/evil.pak", "evil"},
                       {"../../evil.dll", "evil"}});
  Form1& form = Open();
  // This test only decides whether a drop is taken up, so it holds for all three archives; the
  // last one is refused later, when its contents are read.
  for (const Path& archive : {single, bundle, hostile}) EXPECT_TRUE(IsPackageDrop(archive));

  toolkit.files = {single};
  form.AddPackageClicked();
  EXPECT_TRUE(toolkit.questions.empty());
  ASSERT_EQ(toolkit.said.size(), 1u);
  EXPECT_EQ(toolkit.said[0].text, "Single.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");

  // The packages of the archive are offered one at a time, each with its own question, so two
  // packages need two refusals.
  toolkit.yesNo = {false, false};  // neither: nothing added, nothing said
  form.AddPackages({bundle});
  EXPECT_EQ(toolkit.questions.size(), 2u);
  EXPECT_EQ(toolkit.said.size(), 1u);

  toolkit.yesNo = {false, true};
  form.AddPackages({bundle});
  // The questions add up over both calls, 2 and 2, so index 3 is the second question of this
  // round, the one answered with Yes.
  ASSERT_EQ(toolkit.questions.size(), 4u);
  EXPECT_NE(toolkit.questions[3].text.find("\"Two/Two.ini\""), std::string::npos);
  ASSERT_EQ(toolkit.said.size(), 2u);
  EXPECT_EQ(toolkit.said[1].text, "Two.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");
  EXPECT_EQ(View().names[PackageList::Pending], (Names{"Single.ini", "Two.ini"}));

  const auto before = test::SnapshotFolder(game.Root());
  form.AddPackages({hostile});
  // One member's path climbs out of the archive's root, and that is enough to refuse the whole
  // archive: the ordinary package beside it is not copied either, as the unchanged snapshot shows.
  ASSERT_EQ(toolkit.said.size(), 3u);
  EXPECT_EQ(toolkit.said[2].icon, Icon::Critical);
  EXPECT_NE(toolkit.said[2].text.find("leads out"), std::string::npos) << toolkit.said[2].text;
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  EXPECT_TRUE(View().controlsEnabled);
}

TEST_F(Form1Test, EscapeClosesTheEnlargedPreview) {
  // The package text is empty on purpose: the preview depends on the picture alone.
  game.WithPackage("Pack.ini", "", kJpeg);
  Form1& form = Open();
  Click(PackageList::Pending, "Pack.ini");
  form.EnlargePreview();
  ASSERT_TRUE(View().enlarged);
  // Closes only the enlarged window; the main window keeps its picture, as it does after a click.
  form.EnlargedPreviewEscape();
  EXPECT_FALSE(View().enlarged);
  EXPECT_TRUE(form.HasPreview());
}

}  // namespace
}  // namespace orvane
