/*
 * Drives the main window and the character sorter with window messages on a game folder built for
 * the test, then checks the outcome in the lists, the asset files and the archive members. A test
 * fills a GameBuilder first and only then opens a Session, which runs start-up and shows the
 * window. Messages the program would show are collected in host.said in order, so each step
 * asserts the new count before it reads the newest entry. Archives are read again after each
 * action, because an earlier result of MembersOf stays as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "shell/win32/form1.h"
#include "shell/win32/frm_char.h"
#include "support/game_builder.h"
#include "ui/action_runner.h"
#include "ui/start_up.h"
#include "window_driver.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::wstring>;

// Returns a copy, so a caller may pass a temporary list, as the calls with test::MembersOf do. A
// missing member records a failure but does not end the test: the caller gets an empty string and
// its own comparison still runs.
std::string Member(const std::vector<test::Member>& members, const std::string& name) {
  for (const auto& [base, data] : members) {
    if (base == name) return data;
  }
  ADD_FAILURE() << "no member " << name;
  return {};
}

// The click is sent, not posted, so the button's handler has finished when this returns and the
// next line can check its results.
void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }

// The program as a player starts it on a game folder: start-up, then the main window
// shown with its lists filled.
struct Session {
  // Members are initialised in the order of their declaration: host, guard, started, runner, form.
  // Start-up therefore runs with a complete host and before the runner exists, and the form, built
  // on the runner, goes first when the session ends. The window is shown even if start-up failed,
  // so a test asserts started before it goes on.
  explicit Session(const GameFolder& game)
      : started(StartUp(game, host)), runner(game, host), form(runner) {
    form.Show(SW_SHOWNORMAL);
    test::Pump();
  }
  // Must stay above started, whose initialiser already uses it.
  test::TestHost host;
  test::DialogGuard guard;
  bool started;
  ActionRunner runner;
  win32::Form1 form;
};

// One player's session on a game folder: start-up, the lists, a package's description
// and preview, its install and removal, and an edit in the sorter, each checked in
// the game's files.
TEST(Win32EndToEnd, InstallRemoveAndSortOnARealGameFolder) {
  test::GameBuilder game;
  game.WithSampleArchives()
      .WithAsset("fighters/base.pak", "base")
      .WithPackage("Gamma.ini",
                   "[Files]\n"
                   "line1=fighters\\gamma.pak\n"
                   "[ini]\n"
                   "line1=mk9game.ini|Player.Costumes|Gamma_Alt|1|1\n"
                   "AddID=Char_Gamma\n"
                   "[eng]\n"
                   "line1=CharNames.eng|Names|Char_Gamma|Gamma eng|1\n"
                   "[Description]\n"
                   "line1=Gamma joins the fight\\nwith a costume\n",
                   test::Jpeg(RGB(200, 30, 30)))
      .WithPendingFile("fighters/gamma.pak", "gamma asset")
      .WithPackage("Other.ini", "[Description]\r\nline1=Other\r\n");
  // The run begins without the folder of installed packages; the later check for Gamma.ini.jpg in
  // it holds only if the program makes the folder again.
  std::filesystem::remove_all(game.Installed());
  // Read before the session begins, so a change made by start-up would show up in the comparisons
  // at the end too.
  const auto mainBefore = test::MembersOf(game.MainArchive());
  const auto engBefore =
      test::MembersOf(game.LanguageArchive("eng"));

  Session session(game.Game());
  ASSERT_TRUE(session.started);
  test::TestHost& host = session.host;
  win32::Form1& form = session.form;
  const HWND pending = form.Control("FileInstall");
  const HWND installed = form.Control("fileUninstall");
  EXPECT_EQ(test::Items(pending), (Texts{L"Gamma.ini", L"Other.ini"}));
  EXPECT_TRUE(test::Items(installed).empty());

  test::Select(pending, L"Gamma.ini");
  // The package holds a backslash and the letter n inside line1; the box shows them as a line
  // break, and an empty line follows the text.
  EXPECT_EQ(test::Text(form.Control("txtDesc")),
            L"Gamma joins the fight\r\nwith a costume\r\n\r\n");
  // Near rather than equal, since JPEG compression can shift a colour slightly.
  EXPECT_TRUE(test::Near(test::PaintedCentre(form.Control("imgPrev")), RGB(200, 30, 30)));

  Click(form.Control("cmdInstall"));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Gamma.ini Installed!");
  EXPECT_EQ(test::Items(pending), Texts{L"Other.ini"});
  EXPECT_EQ(test::Items(installed), Texts{L"Gamma.ini"});
  EXPECT_EQ(test::ReadBytes(game.Assets() / "fighters" / "gamma.pak"), "gamma asset");
  EXPECT_TRUE(std::filesystem::exists(game.Installed() / "Gamma.ini.jpg"));
  const auto mainInstalled = test::MembersOf(game.MainArchive());
  const std::string mk9 = Member(mainInstalled, "mk9game.ini");
  // An [ini] line gives file, section, key and value in that order, so Gamma_Alt in
  // Player.Costumes reads "1".
  EXPECT_EQ(ReadIniStringIn(mk9, "Player.Costumes", "Gamma_Alt", false), "1");
  // The package names an ID without a number, so only the presence of some value is checked.
  EXPECT_NE(ReadIniStringIn(mk9, "Player.DownloadContentID", "Char_Gamma", false), "");
  EXPECT_EQ(
      ReadIniStringIn(
          Member(test::MembersOf(game.LanguageArchive("eng")),
                 "CharNames.eng"),
          "Names", "Char_Gamma", false),
      "Gamma eng");

  // The sorter shows the new ID; Char_Gamma moves to the front.
  Click(form.Control("cmdChar"));
  win32::FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  const HWND lstChar = sorter->Control("lstChar");
  const Texts items = test::Items(lstChar);
  ASSERT_EQ(items.size(), 3u);
  // An item is ten digits, an equals sign and the name; skipping ten characters leaves out the
  // number, which the test does not fix.
  EXPECT_EQ(items[2].substr(10), L"=Char_Gamma");
  // The answer has to wait in the host before the click, because the click itself brings up the
  // question and returns only after it.
  host.answers = {"0"};
  RECT item{};
  ::SendMessageW(lstChar, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  test::ClickAt(lstChar, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  // With the number 0 the item sorts before the 1 and 2 of the others, so it goes from index 2 to
  // index 0.
  EXPECT_EQ(test::Items(lstChar).front(), L"0000000000=Char_Gamma");
  Click(sorter->Control("cmdSave"));
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(host.said[1].text, "IDs Saved!");
  // The entries are separated by null characters. The s suffix keeps the whole literal; without it
  // the expected text would end after "Char_Gamma=0".
  EXPECT_EQ(
      ReadIniSectionIn(Member(test::MembersOf(game.MainArchive()),
                              "mk9game.ini"),
                       "Player.DownloadContentID"),
      "Char_Gamma=0\0Char_Alpha=1\0Char_Beta=2"s);
  ::SendMessageW(sorter->Handle(), WM_CLOSE, 0, 0);

  // Removed again: the package is pending, its asset and edits are gone.
  test::Select(installed, L"Gamma.ini");
  Click(form.Control("cmdUnInstall"));
  ASSERT_EQ(host.said.size(), 3u);
  EXPECT_EQ(host.said[2].text, "Gamma.ini UnInstalled!");
  EXPECT_EQ(test::Items(pending), (Texts{L"Gamma.ini", L"Other.ini"}));
  EXPECT_TRUE(test::Items(installed).empty());
  EXPECT_FALSE(std::filesystem::exists(game.Assets() / "fighters" / "gamma.pak"));
  // Removal gives the asset back to the pending folder with its bytes unchanged, not just out of
  // the assets.
  EXPECT_EQ(test::ReadBytes(game.Pending() / "fighters" / "gamma.pak"), "gamma asset");
  const auto mainAfter = test::MembersOf(game.MainArchive());
  const std::string mk9After = Member(mainAfter, "mk9game.ini");
  EXPECT_EQ(ReadIniStringIn(mk9After, "Player.Costumes", "Gamma_Alt", false), "");
  // Only the entry of the package goes: Char_Alpha and Char_Beta keep the 1 and 2 they were saved
  // with, and the gap at 0 stays.
  EXPECT_EQ(ReadIniSectionIn(mk9After, "Player.DownloadContentID"), "Char_Alpha=1\0Char_Beta=2"s);
  EXPECT_EQ(Member(mainAfter, "DefaultEngine.ini"), Member(mainBefore, "DefaultEngine.ini"));
  const auto engAfter =
      test::MembersOf(game.LanguageArchive("eng"));
  // CharNames.eng was edited and restored, so its section is compared; Menus.eng, which the
  // package does not name, must match as a whole.
  EXPECT_EQ(ReadIniSectionIn(Member(engAfter, "CharNames.eng"), "Names"),
            ReadIniSectionIn(Member(engBefore, "CharNames.eng"), "Names"));
  EXPECT_EQ(Member(engAfter, "Menus.eng"), Member(engBefore, "Menus.eng"));
}

// A package with a [Patch] line, installed and removed by the buttons with the
// Windows tools in dlc\tools: the decompressor stand-in and bspatch.exe run as
// child processes, and their exit statuses decide the outcome.
TEST(Win32EndToEnd, PatchPackageRunsTheWindowsTools) {
  ASSERT_TRUE(std::filesystem::exists(ORVANE_BSPATCH))
      << ORVANE_BSPATCH << " is missing (the bspatch_exe target builds it)";
  const std::string oldAsset = test::ReadBytes(ORVANE_PATCH_OLD);
  const std::string newAsset = test::ReadBytes(ORVANE_PATCH_NEW);
  // If the two assets were equal, an install that merely copied the old file would pass the later
  // checks.
  ASSERT_NE(oldAsset, newAsset);
  test::GameBuilder game;
  // The [Patch] line names the source and the result. The patch itself waits in the pending folder
  // under the name of the result with .diff added.
  game.WithSampleArchives()
      .WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH)
      .WithAsset("fighters/base.pak", oldAsset)
      .WithPendingFile("fighters/patched.pak.diff", test::ReadBytes(ORVANE_PATCH_DIFF))
      .WithPackage("Patched.ini",
                   "[Patch]\r\nline1=fighters\\base.pak|fighters\\patched.pak\r\n"
                   "[Description]\r\nline1=A patched fighter\r\n");
  std::filesystem::remove_all(game.Installed());

  Session session(game.Game());
  ASSERT_TRUE(session.started);
  test::TestHost& host = session.host;
  win32::Form1& form = session.form;
  const HWND pending = form.Control("FileInstall");
  const HWND installed = form.Control("fileUninstall");

  test::Select(pending, L"Patched.ini");
  Click(form.Control("cmdInstall"));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Patched.ini Installed!");
  EXPECT_EQ(test::Items(installed), Texts{L"Patched.ini"});
  EXPECT_EQ(test::ReadBytes(game.Assets() / "fighters" / "patched.pak"), newAsset);
  // The patch writes a second file; its source has to keep its old bytes, both now and after the
  // removal.
  EXPECT_EQ(test::ReadBytes(game.Assets() / "fighters" / "base.pak"), oldAsset);

  test::Select(installed, L"Patched.ini");
  Click(form.Control("cmdUnInstall"));
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(host.said[1].text, "Patched.ini UnInstalled!");
  EXPECT_EQ(test::Items(pending), Texts{L"Patched.ini"});
  EXPECT_TRUE(test::Items(installed).empty());
  EXPECT_FALSE(std::filesystem::exists(game.Assets() / "fighters" / "patched.pak"));
  EXPECT_EQ(test::ReadBytes(game.Assets() / "fighters" / "base.pak"), oldAsset);
  // The patch is pending again with its first content, next to the package that needs it.
  EXPECT_EQ(test::ReadBytes(game.Pending() / "fighters" / "patched.pak.diff"),
            test::ReadBytes(ORVANE_PATCH_DIFF));
}

}  // namespace
}  // namespace orvane
