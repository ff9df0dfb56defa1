/*
 * Drives the windows of the Qt shell on an offscreen display and checks what a user would meet:
 * lists, texts, layouts, messages and the files left in the game folder. A case first fills a game
 * folder through GameBuilder, then calls Open() to put the main window on it, and then sends
 * mouse, key or drop events or calls the window's Logic() directly. The scripted host records
 * messages, questions and prompts and replies from values that the case must set before the step
 * that asks for them. Cases about the real dialogs make a QtHost of their own and answer it from a
 * timer, because such a dialog blocks its caller.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>

#include "package/package_info.h"
#include "profile/profile.h"
#include "shell/qt/form1.h"
#include "shell/qt/frm_char.h"
#include "shell/qt/frm_img_prev.h"
#include "shell/qt/geometry.h"
#include "shell/qt/qt_host.h"
#include "shell/qt/single_instance.h"
#include "sorter/character_list.h"
#include "support/download_builder.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"
#include "support/tool_double.h"
#include "ui/action_runner.h"
#include "ui/start_up.h"
#include "ui/twips.h"
#include "platform/game_folder.h"

// fontconfig keeps caches for the life of the process; the leak checker of the
// sanitizer build must not count them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace orvane {
namespace {

using namespace std::string_literals;
using qt::Form1;
using qt::FrmChar;
using qt::FrmImgPrev;
using qt::QtHost;

// A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel: 120, 6000, 3375, 255 becomes 8, 400,
// 225, 17. At other densities the rounding is left to TwipsToPixels, so the tables in the tests
// can stay in twips.
QRect TwipsRect(int left, int top, int width, int height, int dpi) {
  return qt::ToQRect(TwipsToPixels(Rect{left, top, width, height}, dpi));
}

// The expectation comes from the program's own EnlargedPreviewGeometry, so a test using it checks
// that the window takes up that geometry on its screen, not the formula itself.
QRect EnlargedOnScreen(const QRect& screen) {
  return qt::ToQRect(EnlargedPreviewGeometry(qt::FromQRect(screen)));
}

// Returns the one QApplication of the process, made on the first call. Qt allows a single
// application object at a time, so the tests share it.
QApplication& App() {
  // QApplication takes argc by reference and goes on using argv, so both have to live as long as
  // the application, hence the statics.
  static int argc = 1;
  static char name[] = "test_shell";
  static char* argv[] = {name, nullptr};
  // Qt picks its platform plugin inside the QApplication constructor, so the variable has to be
  // set before that. With "offscreen" the tests need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone by the time statics are.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Records what the windows say and answers their input boxes from a script.
using TestHost = test::ScriptedToolkit<QtHost>;

// Encodes a 64 by 36 picture of one colour in memory. The std::string is a plain byte container
// here and may hold zero bytes, so it can go to the builders as file content.
std::string Jpeg(Qt::GlobalColor color) {
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes.toStdString();
}

// Looks a widget up by type and object name at any depth below the parent. A miss is recorded as a
// failure but the test runs on with a null pointer, so callers that want to stop there add their
// own ASSERT_NE.
template <typename T>
T* Child(QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Keeps the row order, so comparing the result with an expected list checks the sorting as well as
// the content.
QStringList Texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Clicks the centre of the item's row. The click goes to the viewport because that is the widget
// of an item view that receives the mouse, and visualItemRect() is given in its coordinates.
// Exactly one item may carry the text; on a miss or a duplicate the ASSERT leaves this helper
// only, and the calling test goes on.
void ClickItem(QListWidget* list, const QString& text) {
  const auto found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(found.front()).center());
}

// Gives each test a game folder and a host of its own. The runner is built on these two and the
// form on the runner; a test that needs a window calls Open() once its folder is filled.
class ShellTest : public ::testing::Test {
 protected:
  // No widget may be built before the application object exists, and Open() builds the first ones
  // after this constructor.
  ShellTest() { App(); }

  // The main window on the game folder, as the program shows it after start-up.
  Form1& Open() {
    runner_ = std::make_unique<ActionRunner>(game.Game(), host);
    form_ = std::make_unique<Form1>(*runner_);
    form_->show();
    // The tests aim clicks at item rectangles and compare geometries, which needs a window that
    // has really been shown. A timeout is recorded as a failure and the form is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }

  // The form goes before the runner it was built on, and both go before the fixture destroys host
  // and game.
  void TearDown() override {
    form_.reset();
    runner_.reset();
  }

  test::GameBuilder game;
  TestHost host;
  std::unique_ptr<ActionRunner> runner_;
  std::unique_ptr<Form1> form_;
};

TEST_F(ShellTest, TheWindowOpensWithBothLists) {
  // The packages are added as b, A and expected as A, b, so the list has to sort them. The file
  // notes.txt lies in the same folder and must not show up.
  game.WithPackage("b pack.ini", "[Description]\r\nline1=B\r\n")
      .WithPackage("A Pack.ini", "[Description]\r\nline1=A\r\n", Jpeg(Qt::red))
      .WithPendingFile("notes.txt", "not a package")
      .WithInstalledFile("Old.ini", "[Description]\r\nline1=Old\r\n");
  Form1& form = Open();
  // The caption names the game folder the window works on.
  EXPECT_EQ(form.windowTitle(), "Orvane DLC Manager 2.5 Beta by Telmar - " +
                                    qt::PathText(game.Game().Root()));
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")),
            QStringList({"A Pack.ini", "b pack.ini"}));
  EXPECT_EQ(Texts(Child<QListWidget>(form, "fileUninstall")), QStringList({"Old.ini"}));
  // Before a package is clicked the box holds the initial text "Text1", not an empty string; the
  // first click replaces it.
  EXPECT_EQ(Child<QPlainTextEdit>(form, "txtDesc")->toPlainText(), "Text1");
  EXPECT_FALSE(Child<QCheckBox>(form, "chkFilesOnly")->isChecked());
}

TEST_F(ShellTest, LayoutFollowsTheTwipsTables) {
  Form1& form = Open();
  // The density is taken from the screen the form is on, so the expectations hold whatever the
  // platform reports. At 96 dpi the 8910 by 7170 twips make a window of 594 by 478 pixels.
  const int dpi = qRound(form.screen()->logicalDotsPerInch());
  EXPECT_EQ(form.size(), QSize(TwipsToPixels(8910, dpi), TwipsToPixels(7170, dpi)));
  struct Control {
    const char* name;
    QString text;
    QRect twips;
  };
  // The QRect serves as a holder for left, top, width and height in twips; it is converted further
  // down. An empty text marks a control whose text is not compared. Label2 shows how the rows
  // meet: 3120 + 240 = 3360, the top of txtDesc.
  const std::vector<Control> controls = {
      {"Label1", "Select a Package to Install:", {240, 240, 2775, 255}},
      {"cmdInstall", "&Install", {120, 2880, 4215, 375}},
      {"Label4", "Select a Package to UnInstall:", {120, 3360, 2775, 255}},
      {"cmdUnInstall", "&UnInstall", {120, 6240, 4215, 375}},
      {"Label3", "Preview: (Click to Enlarge)", {4440, 240, 2775, 255}},
      // It ends where the description box begins, not on its border.
      {"Label2", "Package Description:", {4440, 3120, 2775, 240}},
      {"cmdChar", "Character Sorting Tool", {4680, 6240, 3855, 375}},
      {"FileInstall", {}, {120, 600, 4215, 2235}},
      {"fileUninstall", {}, {120, 3720, 4215, 2235}},
      {"imgPrev", {}, {4440, 600, 4335, 2430}},
      {"txtDesc", {}, {4440, 3360, 4335, 2595}},
  };
  // The check box may be wider, to show its whole text.
  auto* check = Child<QCheckBox>(form, "chkFilesOnly");
  // The check box is kept out of the table because its width alone may differ: 3375 twips are 225
  // pixels at 96 dpi, and the text may need more in the font at hand. Position and height still
  // have to match exactly.
  const QRect checkTwips = TwipsRect(120, 6000, 3375, 255, dpi);
  EXPECT_EQ(check->text(), "Remove Files ONLY (Leave ini entries)");
  EXPECT_EQ(check->pos(), checkTwips.topLeft());
  EXPECT_EQ(check->height(), checkTwips.height());
  EXPECT_GE(check->width(), std::max(checkTwips.width(), check->sizeHint().width()));
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = Child<QWidget>(form, c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(),
              TwipsRect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height(), dpi));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->text(), c.text);
    }
    // The picture control imgPrev is a QLabel too but has no text in the table, so it is passed
    // over here.
    if (auto* label = qobject_cast<QLabel*>(w); label && !c.text.isEmpty()) {
      EXPECT_EQ(label->text(), c.text);
    }
  }
}

TEST_F(ShellTest, ASecondStartOnTheSameGameFolderBringsTheFirstWindowForward) {
  // Two starts in one process, as two processes would make them: the first listens
  // under the folder's key; the second reaches it and gives up.
  const std::string key = InstanceKey(game.Root());
  // A claim that is not null holds the folder until it is destroyed; null means that another claim
  // already has it.
  auto first = qt::InstanceClaim::Claim(key);
  ASSERT_NE(first, nullptr);
  Form1& form = Open();
  first->SetWindow(&form);
  form.showMinimized();
  ASSERT_TRUE(form.isMinimized());

  // The path through "dlc/.." names the same folder, so it must lead to the same key. The failed
  // claim also has to ask the first holder to bring up its window, which the next check waits for.
  EXPECT_EQ(qt::InstanceClaim::Claim(InstanceKey(game.Root() / "dlc" / "..")), nullptr);
  // The window is restored while events are being handled, so the state is polled for up to 5
  // seconds instead of read once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMinimized(); }, 5000));
  EXPECT_TRUE(form.isVisible());

  // Another game folder is a start of its own.
  test::GameBuilder other;
  // This claim is a temporary and is released at the end of the statement.
  EXPECT_NE(qt::InstanceClaim::Claim(InstanceKey(other.Root())), nullptr);
  // Once the first program has ended, the next start holds the folder.
  first.reset();
  EXPECT_NE(qt::InstanceClaim::Claim(key), nullptr);
}

TEST_F(ShellTest, TheTabKeyFollowsTheTableOrder) {
  Form1& form = Open();
  // Without an active window QApplication::focusWidget() is null, and the loop below would have no
  // widget to send its keys to.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  Child<QWidget>(form, "FileInstall")->setFocus(Qt::TabFocusReason);
  QStringList order;
  // Ten steps for ten controls: the last Tab has to land on FileInstall, where the walk began,
  // which shows that the order closes into a ring.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, QStringList({"cmdInstall", "fileUninstall", "chkFilesOnly", "cmdUnInstall",
                                "txtDesc", "cmdChar", "cmdAdd", "cmdReapply", "cmdRestore",
                                      "FileInstall"}));
  // An editable text box would by default take Tab as input and hold the focus. Being read-only
  // lets the key move on to cmdChar.
  EXPECT_TRUE(Child<QPlainTextEdit>(form, "txtDesc")->isReadOnly());
}

TEST_F(ShellTest, InstallWithoutASelectionDoesNothing) {
  game.WithSampleArchives().WithPackage("Pack.ini", "[Files]\r\nline1=a.pak\r\n");
  // Taken before the window opens, so a file written by merely opening it would show up as a
  // difference too.
  const auto before = test::SnapshotFolder(game.Root());
  Form1& form = Open();
  QTest::mouseClick(Child<QPushButton>(form, "cmdInstall"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(form, "cmdUnInstall"), Qt::LeftButton);
  EXPECT_TRUE(host.said.empty());
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
}

TEST_F(ShellTest, InstallMovesThePackageToTheOtherListWhileTheButtonsRest) {
  // The package ends its lines with \n alone, where other cases use \r\n; both have to be read.
  // The backslash in its asset name becomes a folder level on disk, as the last check of this test
  // shows.
  game.WithSampleArchives()
      .WithPackage("Pack.ini", "[Files]\nline1=fighters\\pack.pak\n[Description]\nline1=Pack\n",
                   Jpeg(Qt::blue))
      .WithPendingFile("fighters/pack.pak", "asset bytes")
      .WithAsset("fighters/base.pak", "base");
  Form1& form = Open();
  auto* cmdInstall = Child<QPushButton>(form, "cmdInstall");
  const std::vector<const char*> clickable = {"FileInstall",  "cmdInstall",   "fileUninstall",
                                              "chkFilesOnly", "cmdUnInstall", "imgPrev",
                                              "cmdChar",      "cmdAdd"};
  // What the window looks like at the moment of the message, while the action is still running.
  // Once the click returns, the controls are enabled again and this state can no longer be read.
  struct Seen {
    std::vector<bool> enabled;
    bool busyCursor;
    QStringList pending, installed;
    QString description;
  };
  std::vector<Seen> seen;
  // The callback runs inside the click on cmdInstall, so it only collects values; the checks
  // follow after the click has returned.
  host.onMessage = [&] {
    std::vector<bool> enabled;
    for (const char* name : clickable) enabled.push_back(Child<QWidget>(form, name)->isEnabled());
    seen.push_back({enabled, QApplication::overrideCursor() != nullptr,
                    Texts(Child<QListWidget>(form, "FileInstall")),
                    Texts(Child<QListWidget>(form, "fileUninstall")),
                    Child<QPlainTextEdit>(form, "txtDesc")->toPlainText()});
    // Both counts of 1 after the click, for messages and for callback runs, show that this nested
    // call produced no further message.
    form.Logic().Install();  // a second action cannot start meanwhile
  };
  ClickItem(Child<QListWidget>(form, "FileInstall"), "Pack.ini");
  // Each description line ends with a break and one more break closes the text, so the single line
  // "Pack" is shown as "Pack\n\n".
  ASSERT_EQ(Child<QPlainTextEdit>(form, "txtDesc")->toPlainText(), "Pack\n\n");
  QTest::mouseClick(cmdInstall, Qt::LeftButton);

  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Pack.ini Installed!");
  EXPECT_EQ(host.said[0].title, "Orvane DLC Manager");
  ASSERT_EQ(seen.size(), 1u);
  // The parentheses matter: they build a vector of eight false values, one for each name in
  // clickable.
  EXPECT_EQ(seen[0].enabled, std::vector<bool>(clickable.size(), false));
  // The package moved to the other list, where nothing is selected: its text went too.
  EXPECT_EQ(seen[0].description, "");
  EXPECT_TRUE(Child<QPlainTextEdit>(form, "txtDesc")->toPlainText().isEmpty());
  EXPECT_TRUE(Child<QLabel>(form, "imgPrev")->pixmap().isNull());
  for (const char* name : clickable) EXPECT_TRUE(Child<QWidget>(form, name)->isEnabled()) << name;
  EXPECT_TRUE(seen[0].busyCursor);
  // The lists already showed the outcome when the message came.
  EXPECT_TRUE(seen[0].pending.isEmpty());
  EXPECT_EQ(seen[0].installed, QStringList({"Pack.ini"}));
  EXPECT_TRUE(cmdInstall->isEnabled());
  // Qt keeps override cursors on a stack, so null here means that each cursor the action set has
  // been taken back.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  EXPECT_TRUE(Texts(Child<QListWidget>(form, "FileInstall")).isEmpty());
  EXPECT_EQ(Texts(Child<QListWidget>(form, "fileUninstall")), QStringList({"Pack.ini"}));
  // The picture travels with its package and keeps the name of the package file plus ".jpg".
  EXPECT_TRUE(std::filesystem::exists(game.Installed() / "Pack.ini.jpg"));
  EXPECT_EQ(test::ReadBytes(game.Assets() / "fighters" / "pack.pak"), "asset bytes");
}

TEST_F(ShellTest, UnInstallPassesFilesOnlyAndRefreshesTheLists) {
  game.WithSampleArchives()
      .WithPackage("Pack.ini",
                   "[Files]\r\nline1=pack.pak\r\n[ini]\r\nline1=mk9game.ini|S|K|V|1\r\n")
      .WithPendingFile("pack.pak", "asset");
  Form1& form = Open();
  ClickItem(Child<QListWidget>(form, "FileInstall"), "Pack.ini");
  // Installs through the logic object rather than the button, since here the install is only the
  // preparation for the uninstall.
  form.Logic().Install();
  ASSERT_EQ(host.said.size(), 1u);
  // The archive's content once the install has run, with the configuration entry in it. An
  // uninstall that took the entry out again would make the last comparison fail.
  const auto installed = test::MembersOf(game.MainArchive());

  Child<QCheckBox>(form, "chkFilesOnly")->setChecked(true);
  ClickItem(Child<QListWidget>(form, "fileUninstall"), "Pack.ini");
  QTest::mouseClick(Child<QPushButton>(form, "cmdUnInstall"), Qt::LeftButton);
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")), QStringList({"Pack.ini"}));
  EXPECT_TRUE(Texts(Child<QListWidget>(form, "fileUninstall")).isEmpty());
  EXPECT_TRUE(std::filesystem::exists(game.Pending() / "pack.pak"));
  // Files only: the configuration edit stays.
  EXPECT_EQ(test::MembersOf(game.MainArchive()), installed);
}

TEST_F(ShellTest, AFailureIsShownAndTheWindowGoesOn) {
  // No main archive: the install cannot read it.
  game.WithPackage("Pack.ini", "[ini]\r\nline1=mk9game.ini|S|K|V|1\r\n");
  Form1& form = Open();
  ClickItem(Child<QListWidget>(form, "FileInstall"), "Pack.ini");
  form.Logic().Install();
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].icon, Icon::Critical);
  // A failed action has to give the runner back and release the controls just as a successful one
  // does; otherwise the window could start nothing more.
  EXPECT_FALSE(runner_->Busy());
  EXPECT_TRUE(Child<QPushButton>(form, "cmdInstall")->isEnabled());
}

TEST_F(ShellTest, DescriptionAndPreviewFollowTheClickedPackage) {
  // The doubled backslash puts a backslash and an n into the file, which the reader turns into a
  // line break. Reading goes line1, line2 and so on up to the first missing number, so with no
  // line3 the value of line4 stays hidden.
  const std::string withPicture =
      "[Description]\r\nline1=First\\nSecond\r\nline2=Third\r\nline4=never shown\r\n";
  game.WithPackage("A.ini", withPicture, Jpeg(Qt::green))
      .WithPackage("B.ini", "[Description]\r\nline1=No picture\r\n")
      .WithPendingFile("B.jpg", Jpeg(Qt::red));  // not B.ini.jpg: not B's picture
  Form1& form = Open();
  auto* list = Child<QListWidget>(form, "FileInstall");
  auto* txtDesc = Child<QPlainTextEdit>(form, "txtDesc");
  auto* imgPrev = Child<QLabel>(form, "imgPrev");
  EXPECT_EQ(txtDesc->toPlainText(), "Text1");

  ClickItem(list, "A.ini");
  // The description itself uses \r\n, while the text box hands its text back with \n, hence the
  // two spellings of the same four breaks.
  EXPECT_EQ(PackageDescription(game.Pending() / "A.ini"), "First\r\nSecond\r\nThird\r\n\r\n");
  EXPECT_EQ(txtDesc->toPlainText(), "First\nSecond\nThird\n\n");
  EXPECT_TRUE(form.Logic().HasPreview());
  EXPECT_FALSE(imgPrev->pixmap().isNull());

  ClickItem(list, "B.ini");
  EXPECT_EQ(txtDesc->toPlainText(), "No picture\n\n");
  // Selecting a package without a picture has to take away the picture of the one before it.
  EXPECT_FALSE(form.Logic().HasPreview());
  EXPECT_TRUE(imgPrev->pixmap().isNull());
  // Without a picture the preview does not open.
  QTest::mouseClick(imgPrev, Qt::LeftButton);
  EXPECT_EQ(form.EnlargedPreview(), nullptr);
}

TEST_F(ShellTest, TheEnlargedPreviewSpansTheScreenAndClosesOnAClick) {
  game.WithPackage("A.ini", "[Description]\r\nline1=A\r\n", Jpeg(Qt::green));
  Form1& form = Open();
  ClickItem(Child<QListWidget>(form, "FileInstall"), "A.ini");
  QTest::mouseClick(Child<QLabel>(form, "imgPrev"), Qt::LeftButton);
  // A QPointer turns null when its object is destroyed, which is how the test sees later that the
  // window is gone and not merely hidden.
  QPointer<FrmImgPrev> enlarged = form.EnlargedPreview();
  ASSERT_NE(enlarged, nullptr);
  EXPECT_TRUE(enlarged->isVisible());
  EXPECT_EQ(enlarged->objectName(), "frmImgPrev");
  EXPECT_TRUE(enlarged->windowFlags() & Qt::FramelessWindowHint);
  // Qt::Tool is made of several bits, one of which ordinary windows have as well. A plain "&"
  // would therefore be true for nearly any window; comparing with the whole value is not.
  EXPECT_TRUE((enlarged->windowFlags() & Qt::Tool) == Qt::Tool);
  const QRect expected = EnlargedOnScreen(form.screen()->geometry());
  EXPECT_EQ(enlarged->geometry(), expected);
  auto* picture = Child<QLabel>(*enlarged, "imgPrev");
  // The picture label is placed relative to its window, so it starts at 0, 0 and has the full size
  // of the window.
  EXPECT_EQ(picture->geometry(), QRect(QPoint(0, 0), expected.size()));
  EXPECT_FALSE(picture->pixmap().isNull());

  // A second click on the main window's preview reuses the open window.
  QTest::mouseClick(Child<QLabel>(form, "imgPrev"), Qt::LeftButton);
  EXPECT_EQ(form.EnlargedPreview(), enlarged.data());

  QTest::mouseClick(picture, Qt::LeftButton);
  QTest::qWait(0);
  // Qt destroys such a window through a DeferredDelete event, which waits for control to return to
  // the event loop. A test body never returns there, so the event is delivered by hand before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(enlarged.isNull());
  EXPECT_TRUE(form.Logic().HasPreview());  // the main window keeps its picture
}

TEST_F(ShellTest, TheSorterListsEditsRefusesDuplicatesAndSaves) {
  // The entries stand in the file by name, with the IDs 2003, 1002 and 1000. The list has to order
  // them by ID instead, padded to ten digits so that text order and numeric order agree.
  game.WithMainArchive({{"mk9game.ini",
                         "[DefaultPlayer]\r\nName=P\r\n[Player.DownloadContentID]\r\n"
                         "Alpha=2003\r\nAlpha_B=1002\r\nBeta=1000\r\n"}});
  Form1& form = Open();
  QTest::mouseClick(Child<QPushButton>(form, "cmdChar"), Qt::LeftButton);
  QPointer<FrmChar> sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  EXPECT_TRUE(sorter->isVisible());
  EXPECT_EQ(sorter->windowTitle(), "Character Content ID Sorter");
  EXPECT_FALSE(sorter->isModal());
  auto* lstChar = Child<QListWidget>(*sorter, "lstChar");
  EXPECT_EQ(Texts(lstChar),
            QStringList({"0000001000=Beta", "0000001002=Alpha_B", "0000002003=Alpha"}));

  // Edit: Beta gets 1002, the ID Alpha_B has.
  host.answers = {"1002"};
  ClickItem(lstChar, "0000001000=Beta");
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].prompt, "Enter Your new ID Number for Beta:  ");
  EXPECT_EQ(host.asked[0].title, "Enter ID Number");
  // The preset is the bare number, without the zeros that pad it in the list.
  EXPECT_EQ(host.asked[0].preset, "1000");
  // The edit moves Beta to its new place at once. With equal IDs the names decide, so Alpha_B
  // stands before Beta.
  EXPECT_EQ(Texts(lstChar),
            QStringList({"0000001002=Alpha_B", "0000001002=Beta", "0000002003=Alpha"}));

  // A second click on the button only brings the window forward: the edit stays.
  QTest::mouseClick(Child<QPushButton>(form, "cmdChar"), Qt::LeftButton);
  EXPECT_EQ(form.CharacterSorter(), sorter.data());
  EXPECT_EQ(Texts(lstChar).at(1), "0000001002=Beta");

  // The whole archive is compared byte by byte, so that a refused save is known to have written
  // nothing.
  const std::string archiveBefore = test::ReadBytes(game.MainArchive());
  QTest::mouseClick(Child<QPushButton>(*sorter, "cmdSave"), Qt::LeftButton);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].title, "Duplicate IDs Found");
  EXPECT_EQ(host.said[0].text,
            "Error!  Duplicate ID Number found on line 2\r\n\"0000001002=Beta\"\r\n\r\nList Not "
            "Saved!");
  EXPECT_EQ(test::ReadBytes(game.MainArchive()), archiveBefore);

  // A cancelled input box changes nothing; then Beta gets 3000 and the list is saved.
  host.answers = {"", "3000"};
  ClickItem(lstChar, "0000001002=Beta");
  ClickItem(lstChar, "0000001002=Beta");
  EXPECT_EQ(Texts(lstChar),
            QStringList({"0000001002=Alpha_B", "0000002003=Alpha", "0000003000=Beta"}));
  QTest::mouseClick(Child<QPushButton>(*sorter, "cmdSave"), Qt::LeftButton);
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(host.said[1].text, "IDs Saved!");
  EXPECT_EQ(host.said[1].title, "Orvane DLC Manager");
  const auto members = test::MembersOf(game.MainArchive());
  ASSERT_EQ(members.size(), 1u);
  // The section comes back as entries divided by zero characters. The s suffix makes a std::string
  // of the full length; a plain literal would be cut at the first zero. The entries have the order
  // of the list and IDs without padding.
  EXPECT_EQ(ReadIniSectionIn(members[0].second, "Player.DownloadContentID"),
            "Alpha_B=1002\0Alpha=2003\0Beta=3000"s);

  // Load again: the list as saved.
  QTest::mouseClick(Child<QPushButton>(*sorter, "cmdLoad"), Qt::LeftButton);
  EXPECT_EQ(Texts(lstChar),
            QStringList({"0000001002=Alpha_B", "0000002003=Alpha", "0000003000=Beta"}));

  // Closed and opened again, the window loads afresh.
  sorter->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sorter.isNull());
  QTest::mouseClick(Child<QPushButton>(form, "cmdChar"), Qt::LeftButton);
  ASSERT_NE(form.CharacterSorter(), nullptr);
  EXPECT_EQ(Child<QListWidget>(*form.CharacterSorter(), "lstChar")->count(), 3);
}

TEST_F(ShellTest, SorterLayoutFollowsItsTwipsTable) {
  game.WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}});
  Form1& form = Open();
  form.Logic().OpenCharacterSorter();
  FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  // The offscreen screen is 600 pixels high: the sorter, 599 at 96 dpi, is drawn
  // smaller so that it fits with its frame, its buttons on the screen.
  const int screenDpi = qRound(sorter->screen()->logicalDotsPerInch());
  const QRect work = sorter->screen()->availableGeometry();
  // The sorter reports the density it was laid out with, which may be lower than that of the
  // screen. The expectations below are converted with this value.
  const int dpi = sorter->LayoutDpi();
  EXPECT_LE(dpi, screenDpi);
  EXPECT_LE(TwipsToPixels(8985, dpi) + qt::kFrameHeight, work.height());
  // When the full size does not fit, the layout has to use the largest density that does: one dpi
  // more must pass the height of the work area. Without this check a sorter drawn far too small
  // would go unnoticed.
  if (TwipsToPixels(8985, screenDpi) + qt::kFrameHeight > work.height()) {
    EXPECT_LT(dpi, screenDpi);
    EXPECT_GT(TwipsToPixels(8985, dpi + 1) + qt::kFrameHeight, work.height());
  } else {
    EXPECT_EQ(dpi, screenDpi);
  }
  EXPECT_EQ(sorter->size(), QSize(TwipsToPixels(7170, dpi), TwipsToPixels(8985, dpi)));
  EXPECT_LE(sorter->findChild<QWidget*>("cmdSave")->geometry().bottom() + qt::kFrameHeight,
            work.height());
  // The font shrinks with the layout, so that the texts still fit their controls.
  EXPECT_DOUBLE_EQ(sorter->font().pointSizeF(), 8.0 * dpi / screenDpi);
  for (const char* name : {"cmdLoad", "cmdSave"}) {
    auto* button = sorter->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr);
    EXPECT_LT(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width())
        << name;
  }
  struct Control {
    const char* name;
    QString text;
    QRect twips;
  };
  // Again the rows meet: Label2 ends at 1080 + 360 = 1440, where lstChar begins. Label1 is left
  // out because its width does not follow the table.
  const std::vector<Control> controls = {
      // It ends where the list begins, not on its border.
      {"Label2", "Click on a character to edit it's ID number.", {240, 1080, 3855, 360}},
      {"lstChar", {}, {240, 1440, 6735, 6885}},
      {"cmdLoad", "Load Character List", {240, 8520, 1815, 375}},
      {"cmdSave", "Save Character List", {5160, 8520, 1815, 375}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = Child<QWidget>(*sorter, c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(),
              TwipsRect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height(), dpi));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->text(), c.text);
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), c.text);
    }
  }
  // The explanation is wider than the window in the table; it keeps its place and
  // height and wraps inside the window.
  auto* label1 = Child<QLabel>(*sorter, "Label1");
  EXPECT_EQ(label1->text(),
            "Characters with a higher value appear further away from CyberZero in the dlc "
            "character slots.  Characters with a lower value appear closer to him.  Likewise "
            "costume numbers of a lower value appear first and those with a higher value appear "
            "last.");
  // In twips the label would end at 120 + 7215 = 7335, beyond the window width of 7170. Position
  // and height are compared with the table; for the width it is enough that the label ends inside
  // the window.
  const QRect label1Twips = TwipsRect(120, 120, 7215, 855, dpi);
  EXPECT_EQ(label1->pos(), label1Twips.topLeft());
  EXPECT_EQ(label1->height(), label1Twips.height());
  // QRect::right() is left + width - 1, so the last column inside the window is width() - 1.
  EXPECT_LE(label1->geometry().right(), sorter->width() - 1);
  EXPECT_TRUE(label1->wordWrap());
}

TEST_F(ShellTest, AccessLettersRunInstallAndUnInstall) {
  game.WithSampleArchives().WithPackage("Pack.ini", "[Description]\r\nline1=Pack\r\n");
  Form1& form = Open();
  // Shortcuts such as access letters reach a button only in the active window.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ClickItem(Child<QListWidget>(form, "FileInstall"), "Pack.ini");
  // An access letter clicks its button as the mouse would, after a short press.
  QTest::keyClick(&form, Qt::Key_I, Qt::AltModifier);
  // The click comes with a delay, so the loop lets events run for up to 50 times 20 ms, one
  // second, and stops as soon as the message is there.
  for (int i = 0; i < 50 && host.said.empty(); ++i) QTest::qWait(20);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Pack.ini Installed!");
  ClickItem(Child<QListWidget>(form, "fileUninstall"), "Pack.ini");
  QTest::keyClick(&form, Qt::Key_U, Qt::AltModifier);
  for (int i = 0; i < 50 && host.said.size() < 2; ++i) QTest::qWait(20);
  ASSERT_EQ(host.said.size(), 2u);
  EXPECT_EQ(host.said[1].text, "Pack.ini UnInstalled!");
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")), QStringList({"Pack.ini"}));
}

// One row of the description table: "what" names the row in a failure report, and "shown" is the
// entire text expected in the box.
struct DescriptionCase {
  const char* what;
  std::string package;  // "" : the file is gone when it is clicked
  QString shown;
};

TEST_F(ShellTest, DescriptionTextOfTheClickedPackage) {
  const std::string longLine(9999, 'x');
  // Every text ends with one extra break, so a package without any line shows just "\n". Values
  // are kept up to 9999 characters: of the 10001 in the longer row, the final "yz" is dropped. The
  // byte C9 followed by a plain letter is not valid UTF-8 and is then read as a single 8-bit
  // character, whose UTF-8 form is C3 89.
  const std::vector<DescriptionCase> cases = {
      {"two line breaks in a line", "[Description]\r\nline1=a\\nb\\nc\r\n", "a\nb\nc\n\n"},
      {"line2 missing", "[Description]\r\nline1=one\r\nline3=three\r\n", "one\n\n"},
      {"no description section", "[Files]\r\nline1=x.pak\r\n", "\n"},
      {"longest value whole", "[Description]\r\nline1=" + longLine + "\r\n",
       QString::fromStdString(longLine) + "\n\n"},
      {"longer value cut", "[Description]\r\nline1=" + longLine + "yz\r\n",
       QString::fromStdString(longLine) + "\n\n"},
      {"package file gone", "", "\n"},
      {"UTF-8", "[Description]\r\nline1=\xC3\x89lan \xE2\x80\x94 vif\r\n",
       QString::fromUtf8("\xC3\x89lan \xE2\x80\x94 vif\n\n")},
      {"8-bit, not UTF-8", "[Description]\r\nline1=\xC9lan\r\n",
       QString::fromUtf8("\xC3\x89lan\n\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder, runner and window for each row, so that no text or selection carries over from the
    // row before. The host is shared, which lets one check at the end cover the messages of all
    // rows.
    test::GameBuilder one;
    one.WithPackage("P.ini", c.package.empty() ? "[Description]\r\nline1=P\r\n" : c.package);
    ActionRunner runner(one.Game(), host);
    Form1 form(runner);
    form.show();
    // The file is removed only after the window has listed it; otherwise there would be no row
    // left to click.
    if (c.package.empty()) std::filesystem::remove(one.Pending() / "P.ini");
    ClickItem(Child<QListWidget>(form, "FileInstall"), "P.ini");
    EXPECT_EQ(Child<QPlainTextEdit>(form, "txtDesc")->toPlainText(), c.shown);
    EXPECT_FALSE(form.Logic().HasPreview());
  }
  EXPECT_TRUE(host.said.empty());
}

TEST_F(ShellTest, APictureThatDoesNotDecodeLeavesThePreviewEmpty) {
  game.WithPackage("A.ini", "[Description]\r\nline1=A\r\n", Jpeg(Qt::green))
      .WithPackage("B.ini", "[Description]\r\nline1=B\r\n", "not a JPEG at all");
  Form1& form = Open();
  auto* list = Child<QListWidget>(form, "FileInstall");
  // The good picture is shown first, so that the failing one has something to clear away.
  ClickItem(list, "A.ini");
  ASSERT_TRUE(form.Logic().HasPreview());
  ClickItem(list, "B.ini");
  EXPECT_FALSE(form.Logic().HasPreview());
  EXPECT_TRUE(Child<QLabel>(form, "imgPrev")->pixmap().isNull());
  EXPECT_EQ(Child<QPlainTextEdit>(form, "txtDesc")->toPlainText(), "B\n\n");
  QTest::mouseClick(Child<QLabel>(form, "imgPrev"), Qt::LeftButton);
  EXPECT_EQ(form.EnlargedPreview(), nullptr);
  EXPECT_TRUE(host.said.empty());
}

// A style that opens list items on a single click, as some desktops set it.
class SingleClickStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // With this hint a single click makes an item view report the item as activated as well as
    // clicked. A window that answered both signals would ask twice.
    if (hint == SH_ItemView_ActivateItemOnSingleClick) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

TEST_F(ShellTest, OneClickOnACharacterAsksOnceWhateverTheStyle) {
  game.WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\nB=2000\r\n"}});
  Form1& form = Open();
  form.Logic().OpenCharacterSorter();
  FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  auto* lstChar = Child<QListWidget>(*sorter, "lstChar");
  SingleClickStyle singleClick;
  // The null entry stands for the style the list already has, so the same steps run once without
  // and once with the single-click style.
  for (QStyle* style : {static_cast<QStyle*>(nullptr), static_cast<QStyle*>(&singleClick)}) {
    SCOPED_TRACE(style ? "single-click style" : "application style");
    if (style) lstChar->setStyle(style);
    host.asked.clear();
    ClickItem(lstChar, "0000001000=A");  // cancelled
    EXPECT_EQ(host.asked.size(), 1u);
    // The keyboard edits the current item.
    lstChar->setFocus();
    // The click left the first row current. Moving to the second one makes Return act on an item
    // that was not clicked; the count of 2 is the click plus this key.
    lstChar->setCurrentRow(1);
    QTest::keyClick(lstChar, Qt::Key_Return);
    EXPECT_EQ(host.asked.size(), 2u);
  }
  // setStyle() does not take ownership. singleClick dies at the end of this function while the
  // list lives until TearDown, so the list has to let go of the style first.
  lstChar->setStyle(nullptr);
  EXPECT_EQ(Texts(lstChar), QStringList({"0000001000=A", "0000002000=B"}));
}

TEST_F(ShellTest, WhileTheSorterSavesNoOtherActionCanStart) {
  game.WithSampleArchives()
      .WithMainArchive({{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\n"}})
      .WithPackage("Pack.ini", "[Description]\r\nline1=Pack\r\n");
  Form1& form = Open();
  ClickItem(Child<QListWidget>(form, "FileInstall"), "Pack.ini");
  form.Logic().OpenCharacterSorter();
  FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  std::vector<bool> enabled;
  // Runs while the message of the save is up. The two calls at its end would leave traces if they
  // got through: an install would move Pack.ini to the other list, and an edit would put an entry
  // into host.asked.
  host.onMessage = [&] {
    for (const char* name : {"cmdLoad", "cmdSave", "lstChar"}) {
      enabled.push_back(Child<QWidget>(*sorter, name)->isEnabled());
    }
    enabled.push_back(Child<QWidget>(form, "cmdInstall")->isEnabled());
    form.Logic().Install();
    sorter->Logic().EditItem(0);
  };
  QTest::mouseClick(Child<QPushButton>(*sorter, "cmdSave"), Qt::LeftButton);
  // The callback holds references to locals of this test, so it is taken away once the save is
  // over.
  host.onMessage = nullptr;
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "IDs Saved!");
  // Four values: the three controls of the sorter and cmdInstall of the main window.
  EXPECT_EQ(enabled, std::vector<bool>(4, false));
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")), QStringList({"Pack.ini"}));
  EXPECT_TRUE(Child<QWidget>(*sorter, "cmdSave")->isEnabled());
}

TEST_F(ShellTest, TheSorterShowsALoadFailureWithAnEmptyList) {
  Form1& form = Open();  // no main archive
  form.Logic().OpenCharacterSorter();
  FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  EXPECT_TRUE(sorter->isVisible());
  // Opening the sorter loads its list at once, so the failure is reported without a click on
  // cmdLoad. The window stays open and cmdLoad stays enabled for another try.
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].icon, Icon::Critical);
  EXPECT_EQ(Child<QListWidget>(*sorter, "lstChar")->count(), 0);
  EXPECT_TRUE(Child<QWidget>(*sorter, "cmdLoad")->isEnabled());
}

TEST_F(ShellTest, TheKeyboardShowsThePackageItSelects) {
  game.WithPackage("A.ini", "[Description]\r\nline1=A\r\n", Jpeg(Qt::green))
      .WithPackage("B.ini", "[Description]\r\nline1=B\r\n")
      .WithInstalledFile("C.ini", "[Description]\r\nline1=C\r\n");
  Form1& form = Open();
  auto* pending = Child<QListWidget>(form, "FileInstall");
  auto* txtDesc = Child<QPlainTextEdit>(form, "txtDesc");
  ClickItem(pending, "A.ini");
  ASSERT_TRUE(form.Logic().HasPreview());
  // Tabbing into the other list selects nothing there: the preview and text stay.
  Child<QListWidget>(form, "fileUninstall")->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(form.Logic().HasPreview());
  EXPECT_EQ(txtDesc->toPlainText(), "A\n\n");
  // The arrow keys select, and what they select is shown.
  pending->setFocus(Qt::TabFocusReason);
  // Down moves from A.ini to B.ini. As B.ini has no picture, the one of A.ini has to disappear.
  QTest::keyClick(pending, Qt::Key_Down);
  EXPECT_EQ(txtDesc->toPlainText(), "B\n\n");
  EXPECT_FALSE(form.Logic().HasPreview());
}

TEST_F(ShellTest, APackageCopiedInAppearsWithoutARestart) {
  game.WithPackage("B.ini", "[Description]\r\nline1=B\r\n");
  Form1& form = Open();
  auto* pending = Child<QListWidget>(form, "FileInstall");
  ClickItem(pending, "B.ini");
  test::WriteBytes(game.Pending() / "A.ini", "[Description]\r\nline1=A\r\n");
  // The window notices the new file through its watch on the folder, which takes a moment; the
  // test gives it up to 10 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pending->count() == 2; }, 10000));
  EXPECT_EQ(Texts(pending), QStringList({"A.ini", "B.ini"}));
  // A.ini is sorted in above B.ini, so the selected row moves from 0 to 1. The selection has to
  // follow the package and not the row number.
  EXPECT_EQ(form.SelectedPackage(PackageList::Pending), 1);  // still B
  EXPECT_EQ(Child<QPlainTextEdit>(form, "txtDesc")->toPlainText(), "B\n\n");

  // F5 lists at once what the watch would see a moment later.
  test::WriteBytes(game.Installed() / "C.ini", "");
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The list is compared right after the key, without waiting, so the refresh has to be complete
  // when the key has been handled.
  QTest::keyClick(&form, Qt::Key_F5);
  EXPECT_EQ(Texts(Child<QListWidget>(form, "fileUninstall")), QStringList({"C.ini"}));
  EXPECT_TRUE(host.said.empty());
}

TEST_F(ShellTest, AddPackageAndDropCopyIntoThePendingFolder) {
  test::TempDir download;
  // Folder "one" is complete, while the package in folder "two" names a file that is not there and
  // has to be refused.
  test::WriteBytes(download.path() / "one" / "One.ini", "[Files]\r\nline1=one.pak\r\n");
  test::WriteBytes(download.path() / "one" / "one.pak", "one's");
  test::WriteBytes(download.path() / "two" / "Two.ini", "[Files]\r\nline1=missing.pak\r\n");
  Form1& form = Open();
  auto* cmdAdd = Child<QPushButton>(form, "cmdAdd");
  EXPECT_EQ(cmdAdd->text(), "&Add package...");
  // The scripted answer to the file dialog that cmdAdd opens.
  host.files = {download.path() / "one" / "One.ini"};
  QTest::mouseClick(cmdAdd, Qt::LeftButton);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "One.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")), QStringList({"One.ini"}));

  // A folder dragged from the file manager: accepted, then refused with its reason.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(qt::PathText(download.path() / "two"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  // The outcome of a drop may arrive after sendEvent() has returned, so the message is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.said.size() == 2; }, 5000));
  ASSERT_EQ(host.said.size(), 2u);
  // The refusal has to name the missing file as well as the section and line that ask for it, and
  // nothing of the package may have been copied.
  EXPECT_NE(host.said[1].text.find("missing.pak ([Files] line1)"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(game.Pending() / "Two.ini"));

  // What cannot be a package is not taken.
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(qt::PathText(download.path() / "one" / "one.pak"))});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
  // The event starts out as not accepted, so an accepted state afterwards could come only from the
  // form.
  refused.ignore();
  QApplication::sendEvent(&form, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

// A downloaded archive dropped on the window is added as it is; of several packages
// in one the person unchecks those not wanted.
TEST_F(ShellTest, AnArchiveIsDroppedAndOfSeveralPackagesSomeAreChosen) {
  test::TempDir download;
  const Path archive = download.path() / "Pack.zip";
  test::WriteDownload(archive, test::DownloadFormat::Zip,
                      {{"Pack/Pack.ini", "[Files]\r\nline1=pack.pak\r\n"},
                       {"Pack/pack.pak", "asset"}});
  Form1& form = Open();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(qt::PathText(archive))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.said.size() == 1; }, 5000));
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "Pack.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")), QStringList({"Pack.ini"}));

  QtHost real;
  QStringList listed;
  // ChoosePackages() blocks in a modal dialog. The timer is set before the call and fires inside
  // the dialog's own event loop, where it finds the dialog as the active modal widget.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "choosePackages");
    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    listed = Texts(list);
    // The test changes the first item only. That the other two are returned shows that packages
    // start out checked.
    list->item(0)->setCheckState(Qt::Unchecked);
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  EXPECT_EQ(real.ChoosePackages("Add package", {"One/One.ini", "Two/Two.ini", "Three.ini"}),
            (std::vector<std::string>{"Two/Two.ini", "Three.ini"}));
  EXPECT_EQ(listed, QStringList({"One/One.ini", "Two/Two.ini", "Three.ini"}));
}

// A package's file and its picture dragged together add that package, picture and all.
TEST_F(ShellTest, APackageDroppedWithItsPictureIsAdded) {
  test::TempDir download;
  test::WriteBytes(download.path() / "One.ini", "[Description]\r\nline1=One\r\n");
  test::WriteBytes(download.path() / "One.ini.jpg", Jpeg(Qt::blue));
  test::WriteBytes(download.path() / "notes.txt", "not a package");
  Form1& form = Open();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(qt::PathText(download.path() / "One.ini")),
                QUrl::fromLocalFile(qt::PathText(download.path() / "One.ini.jpg")),
                QUrl::fromLocalFile(qt::PathText(download.path() / "notes.txt"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  // One message for the package and a second one for what was left over. The two files of the
  // first message are One.ini and its picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.said.size() == 2; }, 5000));
  EXPECT_EQ(host.said[0].text, "One.ini added: 2 files copied to " + ShownName("dlc\\toinstall") + ".");
  // What was neither is told, the picture is not.
  EXPECT_EQ(host.said[1].text,
            "Not added, as no package file (*.ini) or package folder:\r\nnotes.txt");
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")), QStringList({"One.ini"}));
  EXPECT_TRUE(std::filesystem::exists(game.Pending() / "One.ini.jpg"));
}

// Cancel on the progress window of an install that waits for its tool: the install
// stops before its commit and the game folder is as it was. Meanwhile the window
// thread handles events, the progress window stands over the main window, and the
// action controls rest.
TEST_F(ShellTest, CancelOnTheProgressWindowStopsAnInstallBeforeItsCommit) {
  test::TempDir waits;
  const auto release = waits.path() / "release";
  test::ToolDoubles tools(ORVANE_TOOL_DOUBLE);
  game.WithSampleArchives()
      .WithAsset("fighters/base.pak", "old asset")
      .WithPendingFile("fighters/patched.pak.diff", "a patch")
      .WithPackage("Patched.ini", "[Patch]\r\nline1=fighters\\base.pak|fighters\\patched.pak\r\n");
  tools.Install(game.Tools() / "decompress.exe",
                "waitfor " + test::ToolDoubles::Word(release) + "\ncopy $last unpacked/$last\n");
  tools.Install(game.Tools() / "bspatch.exe", "copy $1 $2\n");
  Form1& form = Open();
  ClickItem(Child<QListWidget>(form, "FileInstall"), "Patched.ini");
  const test::FolderSnapshot before = test::SnapshotFolder(game.Root());

  QString stage;
  bool overForm = false;
  bool controlsRest = false;
  bool clicked = false;
  int ticks = 0;
  // The click on cmdInstall does not return until the install is over, so a timer has to do the
  // watching and the cancelling from inside the event loop that runs meanwhile.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* progress = host.ProgressShown();
    auto* cancel = progress ? progress->findChild<QPushButton*>("cancel") : nullptr;
    // Whatever happens, the tool is let go in the end.
    if (++ticks > 1500 || (cancel && cancel->isEnabled())) {
      poll.stop();
      if (cancel) {
        // The values are read before the click on Cancel, while the progress window is certain to
        // exist, and are checked after the install has returned.
        stage = progress->findChild<QLabel*>("stage")->text();
        overForm = progress->parentWidget() == &form && progress->isVisible();
        controlsRest = !Child<QPushButton>(form, "cmdInstall")->isEnabled() &&
                       !Child<QListWidget>(form, "FileInstall")->isEnabled();
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
      }
      // Written after the click on Cancel, so that the request is already made when the tool ends.
      // The other way round, the install could go on to its commit.
      test::WriteBytes(release, "");
    }
  });
  poll.start();
  QTest::mouseClick(Child<QPushButton>(form, "cmdInstall"), Qt::LeftButton);
  ASSERT_TRUE(clicked) << "no progress window with Cancel came";
  EXPECT_EQ(stage, "Patching assets 1 of 1");
  EXPECT_TRUE(overForm);
  EXPECT_TRUE(controlsRest);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "The action was cancelled before it changed anything.");
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  EXPECT_EQ(Texts(Child<QListWidget>(form, "FileInstall")), QStringList({"Patched.ini"}));
  EXPECT_TRUE(Child<QPushButton>(form, "cmdInstall")->isEnabled());
  EXPECT_EQ(host.ProgressShown(), nullptr);
}

TEST_F(ShellTest, EscapeClosesTheEnlargedPreview) {
  // An empty package file is enough here: the preview depends on the picture beside it, not on the
  // content of the package.
  game.WithPackage("A.ini", "", Jpeg(Qt::green));
  Form1& form = Open();
  ClickItem(Child<QListWidget>(form, "FileInstall"), "A.ini");
  QTest::mouseClick(Child<QLabel>(form, "imgPrev"), Qt::LeftButton);
  QPointer<FrmImgPrev> enlarged = form.EnlargedPreview();
  ASSERT_NE(enlarged, nullptr);
  QTest::keyClick(enlarged.data(), Qt::Key_Escape);
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(enlarged.isNull());
}

TEST_F(ShellTest, TheSorterAsksBeforeItsEditsAreLost) {
  game.WithSampleArchives().WithMainArchive(
      {{"mk9game.ini", "[Player.DownloadContentID]\r\nA=1000\r\nB=2000\r\n"}});
  Form1& form = Open();
  QTest::mouseClick(Child<QPushButton>(form, "cmdChar"), Qt::LeftButton);
  QPointer<FrmChar> sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  host.answers = {"3000"};
  // Changes the ID of the first character from 1000 to 3000 and leaves the list unsaved, which is
  // what the questions below are about.
  sorter->Logic().EditItem(0);
  // One answer for each of the three close() calls, in their order: the sorter stays, the main
  // window stays, the main window closes. close() returns false when the window refuses.
  host.yesNo = {false, false, true};
  EXPECT_FALSE(sorter->close());
  EXPECT_FALSE(form.close());  // the main window asks too, and stays with it
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.close());
  ASSERT_EQ(host.questions.size(), 3u);
  EXPECT_EQ(host.questions[0].text,
            "The character list has changes that are not saved.\r\n\r\nClose the window and "
            "lose them?");
  EXPECT_EQ(host.questions[0].title, "Character Content ID Sorter");
  // Lets the pending deletion run, to show that the sorter goes together with the main window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sorter.isNull());
}

TEST_F(ShellTest, AMessageBoxIsWideEnoughForItsTitle) {
  QtHost real;
  const QString title =
      "Orvane DLC Manager: a title much longer than the word it says, and longer still, so that "
      "no box is that wide by itself";
  int width = 0;
  int needed = 0;
  // ShowMessage() returns only after the box has been closed, so the timer measures the box and
  // accepts it from inside that call. The variables it writes to outlive the call.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    width = box->width();
    needed = box->fontMetrics().horizontalAdvance(title);
    box->accept();
  });
  // The text is a single short word, so the width can only come from the title.
  real.ShowMessage("Done", title.toStdString(), Icon::Information);
  EXPECT_GT(width, needed);
}

// A message of the sorter (its refused ID) opens over the sorter, even while the
// main window is the active one; without an owner, over the active window.
TEST_F(ShellTest, AMessageOpensOverTheWindowItBelongsTo) {
  game.WithSampleArchives();
  Form1& form = Open();
  QTest::mouseClick(Child<QPushButton>(form, "cmdChar"), Qt::LeftButton);
  FrmChar* sorter = form.CharacterSorter();
  ASSERT_NE(sorter, nullptr);
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QtHost real;
  QWidget* parent = nullptr;
  // Has to be called before each ShowMessage(): it notes the parent of the box that is open when
  // the timer fires and then closes the box, which would otherwise block the test.
  auto answer = [&] {
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      parent = box->parentWidget();
      qobject_cast<QMessageBox*>(box)->accept();
    });
  };
  // The main window is the active one at this point, so the sorter can become the parent only
  // through the owner set here.
  real.SetDialogOwner(sorter);
  answer();
  real.ShowMessage("The ID number for A must be a whole number.", "Orvane DLC Manager",
                   Icon::Warning);
  EXPECT_EQ(parent, sorter);
  real.SetDialogOwner(nullptr);
  // The first box may have moved the activation elsewhere when it closed, so the main window is
  // made active again before the case without an owner.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  answer();
  real.ShowMessage("Over the active one", "Orvane DLC Manager", Icon::None);
  EXPECT_EQ(parent, &form);
}

TEST_F(ShellTest, TheProgressWindowIsCentredOverItsWindow) {
  Form1& form = Open();
  form.move(40, 30);
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QtHost real;
  real.ShowProgress("Installing the package");
  QWidget* progress = nullptr;
  // The progress window is looked up among all top-level windows by its object name and must be
  // visible, so that a hidden one left from elsewhere is not taken.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "progress" && window->isVisible()) progress = window;
  }
  ASSERT_NE(progress, nullptr);
  const QPoint offset = progress->frameGeometry().center() - form.frameGeometry().center();
  // The Manhattan length is the sum of the horizontal and vertical distances, so an offset of 2,
  // -1 counts as 3. The 4 pixels leave room for rounding.
  EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << ", " << offset.y();
  real.HideProgress();
}

}  // namespace
}  // namespace orvane
