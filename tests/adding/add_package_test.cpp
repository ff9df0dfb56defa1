/*
 * Tests adding a package from a folder or a package file on disk, with one cancelled add from a
 * zip. A Scene holds a game folder, a download folder with a complete package and a host that
 * records messages; a test changes one of them, adds, and looks at the pending folder, the
 * returned names or the action log. Adds that are refused, cancelled, locked out or broken by a
 * disk error must leave the snapshot of the game folder as it was.
 */
#include "adding/add_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "platform/folder_lock.h"
#include "support/download_builder.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"
#include "platform/game_folder.h"
#include "transaction/action_log.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Names three files besides itself: the patch, which lies in the download as
// fighters\new.pak.diff, and the two of [Files]. [Description] stands last, so a test can append a
// line to it to get another version of the package.
const std::string kPackage =
    "[Patch]\r\nline1=fighters\\base.pak|fighters\\new.pak\r\n"
    "[Files]\r\nline1=fighters\\pack.pak\r\nline2=readme.txt\r\n"
    "[Description]\r\nline1=A pack\r\n";

// A package as a player downloads it: a folder of its own with the package file, its
// preview and the files it names.
struct Scene {
  Scene() {
    Source("Pack.ini", kPackage);
    Source("Pack.ini.jpg", "\xFF\xD8 picture");
    Source("fighters/pack.pak", "shipped asset");
    Source("readme.txt", "read me");
    Source("fighters/new.pak.diff", "a patch");
  }
  // Writes a file into the download folder; a test calls it again with the same name to replace a
  // file of the standard package.
  void Source(const std::string& name, const std::string& bytes) {
    test::WriteBytes(download.path() / name, bytes);
  }
  // Returns the refusal's text, or "(added)" when the add went through. Inside Scene and the tests
  // built on it this method hides the exception type of the same name, which is why the catch
  // clauses write orvane::Error.
  std::string Error(const Path& source) {
    try {
      AddPackage(game.Game(), host, source);
    } catch (const orvane::Error& e) {
      return e.what();
    }
    return "(added)";
  }

  test::GameBuilder game;
  test::TempDir download;
  test::RecordingHost host;
};

// Deriving from Scene gives each test its own new folders and lets it use game, download and host
// directly. Scene stays a type of its own so that the table of refusals can make one for each
// case.
class AddPackageTest : public ::testing::Test, public Scene {};

TEST_F(AddPackageTest, CopiesThePackageItsPreviewAndEveryFileItNames) {
  // Taken to show that adding copies and does not move: the download must be the same afterwards.
  const auto sourceBefore = test::SnapshotFolder(download.path());
  const AddedPackage added = AddPackage(game.Game(), host, download.path() / "Pack.ini");
  EXPECT_EQ(added.packageName, "Pack.ini");
  // The package file comes last.
  EXPECT_EQ(added.copied, (Names{"Pack.ini.jpg", "fighters\\pack.pak", "readme.txt",
                                 "fighters\\new.pak.diff", "Pack.ini"}));
  EXPECT_TRUE(added.alreadyThere.empty());
  for (const char* name :
       {"Pack.ini", "Pack.ini.jpg", "fighters/pack.pak", "readme.txt", "fighters/new.pak.diff"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::ReadBytes(game.Pending() / name), test::ReadBytes(download.path() / name));
  }
  // Nothing else: no temporary names left, the source as it was.
  EXPECT_EQ(test::SnapshotFolder(game.Pending()).size(), 6u);  // five files and "fighters/"
  EXPECT_EQ(test::SnapshotFolder(download.path()), sourceBefore);
  // The count takes in the package file and its preview, hence 5.
  EXPECT_EQ(DescribeAdded(added), "Pack.ini added: 5 files copied to " + ShownName("dlc\\toinstall") + ".");
}

TEST_F(AddPackageTest, AFolderHoldingOnePackageIsThatPackage) {
  // The folder itself is passed, not the package file in it.
  const AddedPackage added = AddPackage(game.Game(), host, download.path());
  EXPECT_EQ(added.packageName, "Pack.ini");
  EXPECT_TRUE(fs::exists(game.Pending() / "Pack.ini"));
}

TEST_F(AddPackageTest, NamesAreFoundWhateverTheirLetterCase) {
  // Replaces the package by one that names a single file in other letter case than the
  // fighters/pack.pak on disk.
  Source("Pack.ini", "[Files]\r\nline1=FIGHTERS\\Pack.PAK\r\n");
  const AddedPackage added = AddPackage(game.Game(), host, download.path() / "Pack.ini");
  // The copy takes the package's spelling, not the disk's. The readme and the patch stay behind
  // because this version no longer names them.
  EXPECT_EQ(added.copied, (Names{"Pack.ini.jpg", "FIGHTERS\\Pack.PAK", "Pack.ini"}));
  EXPECT_EQ(test::ReadBytes(game.Pending() / "FIGHTERS" / "Pack.PAK"), "shipped asset");
}

TEST_F(AddPackageTest, FilesWaitingWithTheSameBytesAreLeftAndCounted) {
  // The same bytes as in the download, so this is no clash; with other bytes the add would be
  // refused, as the table below shows.
  game.WithPendingFile("readme.txt", "read me");
  const AddedPackage added = AddPackage(game.Game(), host, download.path() / "Pack.ini");
  EXPECT_EQ(added.alreadyThere, (Names{"readme.txt"}));
  // Four of the package's five files; the waiting readme.txt is listed in alreadyThere instead.
  EXPECT_EQ(added.copied.size(), 4u);
  EXPECT_EQ(DescribeAdded(added),
            "Pack.ini added: 4 files copied to " + ShownName("dlc\\toinstall") + ". 1 file was there already with "
            "the same contents.");
}

// Every refusal comes before anything is copied, and names what is wrong.
TEST_F(AddPackageTest, RefusalsCopyNothingAndSayWhy) {
  // One refusal: arrange spoils a fresh Scene, source is what gets added, and each text in said
  // must occur in the message.
  struct Case {
    const char* what;
    std::function<void(Scene&)> arrange;
    const char* source;  // relative to the download folder
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"a file of the same name with other bytes waits already",
       [](Scene& t) { t.game.WithPendingFile("fighters/pack.pak", "another package's"); },
       "Pack.ini",
       {"\"Pack.ini\" was not added", "already holds other files of the same names",
        "fighters\\pack.pak"}},
      {"a file of another waiting package has the same name",
       [](Scene& t) {
         // Other.ini names the waiting file with a slash and in other letter case, and must still
         // be told as its owner. Third.ini names only readme.txt, so it must not be given as the
         // owner.
         t.game.WithPendingFile("fighters/pack.pak", "another package's")
             .WithPackage("Other.ini", "[Files]\r\nline1=Fighters/Pack.PAK\r\n")
             .WithPackage("Third.ini", "[Files]\r\nline1=readme.txt\r\n");
       },
       "Pack.ini",
       {"already holds other files of the same names",
        "\r\n  fighters\\pack.pak (of Other.ini)"}},
      {"another package file of the same name waits already",
       [](Scene& t) { t.game.WithPendingFile("pack.INI", "[Files]\r\nline1=x\r\n"); },
       "Pack.ini",
       {"already holds other files", "Pack.ini (another version of this package)"}},
      {"a file of [Files] is missing",
       [](Scene& t) { fs::remove(t.download.path() / "readme.txt"); },
       "Pack.ini",
       {"these files it names are not in", "readme.txt ([Files] line2)"}},
      {"the patch of [Patch] is missing",
       [](Scene& t) { fs::remove(t.download.path() / "fighters" / "new.pak.diff"); },
       "Pack.ini",
       {"fighters\\new.pak.diff ([Patch] line1)"}},
      {"a package of that name is installed",
       [](Scene& t) { t.game.WithInstalledFile("Pack.ini", kPackage); },
       "Pack.ini",
       {"is installed"}},
      {"the package fails its checks",
       [](Scene& t) { t.Source("Pack.ini", "[Files]\r\nline1=..\\..\\evil.dll\r\n"); },
       "Pack.ini",
       {"\"Pack.ini\" cannot be used", "[Files] line1"}},
      {"not a package file",
       [](Scene& t) { t.Source("notes.txt", "text"); },
       "notes.txt",
       {"is not a package file"}},
      {"a folder with two packages",
       [](Scene& t) { t.Source("Other.ini", "[Files]\r\nline1=readme.txt\r\n"); },
       "",
       {"several package files", "Other.ini", "Pack.ini"}},
      {"a folder without a package",
       [](Scene& t) { fs::create_directories(t.download.path() / "empty"); },
       "empty",
       {"holds no package file"}},
      {"nothing at all", [](Scene&) {}, "gone", {"nothing to add"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Scene for each case, so that what one case spoils does not reach the next; the
    // fixture's own is not used here.
    Scene t;
    c.arrange(t);
    // Taken after arrange, which may itself put files into the game folder.
    const auto before = test::SnapshotFolder(t.game.Root());
    // An empty source leaves the download folder itself, which then holds two packages.
    const std::string said = t.Error(t.download.path() / c.source);
    for (const auto& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << said;
    EXPECT_EQ(test::SnapshotFolder(t.game.Root()), before);
  }
}

// Each add is an entry of the action log with the files it copied; a refusal is one
// with its message.
TEST_F(AddPackageTest, TheActionLogHoldsEachAddAndEachRefusal) {
  game.WithPendingFile("readme.txt", "read me");  // there already: not copied, not logged
  static_cast<void>(AddPackage(game.Game(), host, download.path()));
  // The first version is waiting by now, so this add clashes with it under the same name and is
  // refused.
  Source("Pack.ini", kPackage + "line2=Changed\r\n");  // another version of it
  const std::string refused = Error(download.path() / "Pack.ini");

  const auto log = ReadActionLog(game.Game());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].action, "adding");
  EXPECT_EQ(log[0].package, "Pack.ini");
  EXPECT_EQ(log[0].outcome, "done");
  const std::string from = "from " + PathToBytes(download.path());
  std::vector<StepRecord> copied;
  // In the order of copying, with the package file last. readme.txt is left out because the same
  // bytes were waiting already.
  for (const char* name :
       {"Pack.ini.jpg", "fighters/pack.pak", "fighters/new.pak.diff", "Pack.ini"}) {
    // The log holds paths relative to the game folder with the platform's separators, hence
    // make_preferred, and gives the download folder as the origin.
    copied.push_back({StepRecord::Kind::Create,
                      PathToBytes(fs::path("dlc") / "toinstall" / fs::path(name).make_preferred()),
                      "", from, {}});
  }
  EXPECT_EQ(log[0].changes, copied);

  EXPECT_EQ(log[1].action, "adding");
  EXPECT_EQ(log[1].package, "Pack.ini");
  EXPECT_EQ(log[1].outcome, "failed");
  EXPECT_NE(refused.find("Pack.ini (another version of this package)"), std::string::npos)
      << refused;
  // The message lists the files on lines of their own; the log keeps it on one line, with " / " in
  // place of each line break and its indent.
  EXPECT_EQ(log[1].detail, ReplaceAll(refused, "\r\n  ", " / "));
  EXPECT_TRUE(log[1].changes.empty());
  EXPECT_TRUE(host.said.empty());
}

// The person cancelled before the first copy: nothing is added, and the log says so.
TEST_F(AddPackageTest, CancelledBeforeTheFirstCopyAddsNothing) {
  // Answers no when asked whether the writing may begin, and counts how often it is asked.
  struct Cancelling : test::RecordingHost {
    bool CommitBegins() override {
      ++asked;
      return false;
    }
    int asked = 0;
  };
  test::WriteDownload(download.path() / "Pack.zip", test::DownloadFormat::Zip,
                      {{"Pack.ini", kPackage},
                       {"Pack.ini.jpg", "\xFF\xD8 picture"},
                       {"fighters/pack.pak", "shipped asset"},
                       {"readme.txt", "read me"},
                       {"fighters/new.pak.diff", "a patch"}});
  const auto before = test::SnapshotFolder(game.Root());
  // The same cancelling for a package file and for an archive, which take different ways in.
  for (const char* source : {"Pack.ini", "Pack.zip"}) {
    SCOPED_TRACE(source);
    Cancelling cancelling;
    EXPECT_THROW(AddPackage(game.Game(), cancelling, download.path() / source), Cancelled);
    // Asked once: after the refusal the add must stop and not ask again for the next file.
    EXPECT_EQ(cancelling.asked, 1);
    EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
    const auto log = ReadActionLog(game.Game());
    ASSERT_FALSE(log.empty());
    // Both passes write to one log, so the newest entry is the one to look at. It carries the name
    // of what was added, which for the archive is Pack.zip and not the Pack.ini inside.
    EXPECT_EQ(log.back().package, source);
    EXPECT_EQ(log.back().outcome, "cancelled");
  }
}

// While another action holds the game folder, nothing is added.
TEST_F(AddPackageTest, WaitsForNoActionAndAddsNothingWhileOneRuns) {
  const auto before = test::SnapshotFolder(game.Root());
  {
    // Stands for another running action. The add must fail at once with a message and not wait,
    // since the lock is held until this block ends.
    FolderLock held(game.Game());
    EXPECT_NE(Error(download.path() / "Pack.ini").find("Another operation is already running"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(game.Pending() / "Pack.ini"));
  }
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  // With the lock released the same add succeeds, so it was the lock alone that stopped it.
  EXPECT_EQ(Error(download.path() / "Pack.ini"), "(added)");
}

// A failing disk at any step leaves the pending folder as it was found.
TEST_F(AddPackageTest, AFailureOnTheWayTakesBackWhatWasAdded) {
  const auto before = test::SnapshotFolder(game.Root());
  // Lets the first disk call fail, then the second, and so on, until a pass has no call left to
  // fail and succeeds. All passes work on one game folder, so each failed one must take back its
  // files before the next begins.
  for (std::uint64_t call = 1;; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    fault::Arm(fault::Mode::IoError, call);
    bool failed = false;
    try {
      AddPackage(game.Game(), host, download.path() / "Pack.ini");
    } catch (const orvane::Error&) {
      failed = true;
    }
    // The fault may still be armed when the add succeeds, so it is cleared on both ways out.
    fault::Disarm();
    if (!failed) break;
    ASSERT_EQ(test::SnapshotFolder(game.Root()), before);
    ASSERT_LT(call, 100u);
  }
  // Shows that the loop ended with a real add, not just without an error.
  EXPECT_TRUE(fs::exists(game.Pending() / "Pack.ini"));
}

}  // namespace
}  // namespace orvane
