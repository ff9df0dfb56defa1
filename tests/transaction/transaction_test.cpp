#include "transaction/transaction.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/error.h"
#include "platform/fault.h"
#include "support/game_builder.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// A game folder and a commit of every kind of step on it.
struct Scene {
  Scene() {
    game.WithAsset("kept.pkg", "the game's kept").WithAsset("gone.pkg", "to delete");
    game.WithPendingFile("moved.pkg", "moved");
  }

  // A commit of every kind of step.
  std::vector<std::string> CommitAll() {
    Transaction tx(game.Game(), {"installation", "Pack.ini"});
    const Path asset = game.Assets() / "kept.pkg";
    tx.Keep(asset, game.Root() / "dlc" / "backup" / "Pack.ini" / "kept.pkg");
    tx.Replace(tx.Stage("new kept"), asset);
    tx.Replace(tx.Stage("created"), game.Assets() / "sub" / "created.pkg");
    tx.Move(game.Pending() / "moved.pkg", game.Assets() / "moved.pkg");
    tx.Delete(game.Assets() / "gone.pkg");
    return tx.Commit();
  }

  FolderSnapshot Expected() {
    GameBuilder clean;
    clean.WithAsset("kept.pkg", "new kept")
        .WithAsset("sub/created.pkg", "created")
        .WithAsset("moved.pkg", "moved")
        .WithInstalledFile("x", "");
    WriteBytes(clean.Root() / "dlc" / "backup" / "Pack.ini" / "kept.pkg", "the game's kept");
    fs::remove(clean.Installed() / "x");
    return SnapshotFolder(clean.Root());
  }

  GameBuilder game;
};

// A fresh scene whose commit a crash stopped at the first call after which its journal
// is on the disk, handed to then with the folder as it was before the commit.
void AfterTheJournalIsWritten(const std::function<void(Scene&, const FolderSnapshot&)>& then) {
  for (std::uint64_t n = 1; n < 100; ++n) {
    Scene fresh;
    const FolderSnapshot start = SnapshotFolder(fresh.game.Root());
    fault::Arm(fault::Mode::Crash, n);
    try {
      fresh.CommitAll();
    } catch (const fault::Crash&) {
    }
    fault::Disarm();
    if (!fs::exists(StateFolder(fresh.game.Game()) / "journal")) continue;
    then(fresh, start);
    return;
  }
  ADD_FAILURE() << "no crash point left a journal";
}

class TransactionTest : public ::testing::Test, public Scene {
 protected:
  ~TransactionTest() override { fault::Disarm(); }
};

TEST_F(TransactionTest, CommitCarriesOutEveryStepAndClearsItsState) {
  EXPECT_TRUE(CommitAll().empty());
  EXPECT_EQ(SnapshotFolder(game.Root()), Expected());
  EXPECT_FALSE(fs::exists(StateFolder(game.Game()) / "journal"));
  EXPECT_FALSE(fs::exists(StateFolder(game.Game()) / "staging"));
  EXPECT_TRUE(RecoverInterrupted(game.Game()).empty());
#ifdef _WIN32
  // The tool's own state stays out of the player's view of the game folder.
  const DWORD attributes = ::GetFileAttributesW(StateFolder(game.Game()).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
#endif
}

// The plan says "create" for a file the action makes where none was, "replace" where
// one was or an earlier step puts one; the log says the same after the commit.
TEST_F(TransactionTest, APlanSaysWhichFilesItCreates) {
  Transaction tx(game.Game(), {"installation", "Pack.ini"});
  tx.Replace(tx.Stage("a"), game.Assets() / "kept.pkg", "there");
  tx.Replace(tx.Stage("b"), game.Assets() / "sub" / "created.pkg", "new");
  tx.Replace(tx.Stage("c"), game.Assets() / "sub" / "Created.pkg", "made just before");
  tx.Move(game.Pending() / "moved.pkg", game.Assets() / "moved.pkg");
  tx.Replace(tx.Stage("d"), game.Assets() / "moved.pkg", "moved there before");
  using Kind = StepRecord::Kind;
  std::vector<Kind> kinds;
  for (const auto& step : tx.Records()) kinds.push_back(step.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Replace, Kind::Create, Kind::Replace, Kind::Move,
                                      Kind::Replace}));
  EXPECT_EQ(StepKindWord(Kind::Create), "create");
  EXPECT_EQ(StepKindOfWord("create"), Kind::Create);
  const std::string plan = tx.Describe();
  const auto named = [](const char* path) { return PathToBytes(fs::path(path).make_preferred()); };
  EXPECT_NE(plan.find("create   " + named("asset/sub/created.pkg") + " (new)\n"),
            std::string::npos)
      << plan;
  EXPECT_NE(plan.find("replace  " + named("asset/kept.pkg") + " (there)\n"), std::string::npos)
      << plan;
  const std::vector<StepRecord> planned = tx.Records();
  EXPECT_TRUE(tx.Commit().empty());
  EXPECT_EQ(tx.Records(), planned);
}

// Each disk-changing call in turn fails: the commit undoes what it did (or, when it
// cannot, the next recovery completes it), and the failure is always reported.
TEST_F(TransactionTest, AFailedCallIsReportedAndLeavesTheOldOrTheNewState) {
  for (std::uint64_t n = 1;; ++n) {
    Scene fresh;
    const FolderSnapshot start = SnapshotFolder(fresh.game.Root());
    fault::Arm(fault::Mode::IoError, n);
    bool failed = false;
    try {
      failed = !fresh.CommitAll().empty();  // a warning when only the clean-up failed
    } catch (const Error&) {
      failed = true;
    }
    const std::uint64_t calls = fault::Calls();
    fault::Disarm();
    if (!failed) {
      EXPECT_GT(n, calls) << "call " << n << " failed unreported";
      break;
    }
    static_cast<void>(RecoverInterrupted(fresh.game.Game()));
    const FolderSnapshot now = SnapshotFolder(fresh.game.Root());
    EXPECT_TRUE(now == start || now == fresh.Expected()) << "call " << n;
    ASSERT_LT(n, 200u);
  }
}

// The program stops at each disk-changing call as a crash would: every file is then
// old or new, and recovery reaches either the state before or the state after.
TEST_F(TransactionTest, ACrashAtAnyCallIsCompletedOrDiscardedByRecovery) {
  for (std::uint64_t n = 1;; ++n) {
    Scene fresh;
    const FolderSnapshot start = SnapshotFolder(fresh.game.Root());
    const FolderSnapshot end = fresh.Expected();
    fault::Arm(fault::Mode::Crash, n);
    bool crashed = false;
    try {
      fresh.CommitAll();
    } catch (const fault::Crash&) {
      crashed = true;
    }
    fault::Disarm();
    if (!crashed) break;
    for (const auto& [name, bytes] : SnapshotFolder(fresh.game.Root())) {
      const bool old = start.count(name) && start.at(name) == bytes;
      const bool neu = end.count(name) && end.at(name) == bytes;
      EXPECT_TRUE(old || neu) << "call " << n << ": " << name << " is neither old nor new";
    }
    for (const auto& [name, bytes] : start) {
      if (end.count(name)) {
        EXPECT_TRUE(SnapshotFolder(fresh.game.Root()).count(name)) << "call " << n << ": " << name;
      }
    }
    const auto told = RecoverInterrupted(fresh.game.Game());
    const FolderSnapshot now = SnapshotFolder(fresh.game.Root());
    if (now == end) {
      // Nothing to tell when the crash came after the commit's last note was cleared.
      if (!told.empty()) {
        EXPECT_EQ(told[0], "The interrupted installation of Pack.ini was completed.");
      }
    } else {
      EXPECT_EQ(now, start) << "call " << n;
    }
    for (const auto& entry : fs::recursive_directory_iterator(fresh.game.Root())) {
      EXPECT_EQ(PathToBytes(entry.path()).find(".orvane-"), std::string::npos)
          << "call " << n << ": " << entry.path();
    }
    ASSERT_LT(n, 200u);
  }
}

TEST_F(TransactionTest, AStagingAreaWithoutAJournalIsDiscarded) {
  {
    Transaction tx(game.Game(), {"removal", "Other.ini"});
    tx.Stage("prepared");
    fault::Arm(fault::Mode::Crash, 1);
    try {
      tx.Replace(tx.Stage("never"), game.Assets() / "kept.pkg");
    } catch (const fault::Crash&) {
    }
  }
  fault::Disarm();
  EXPECT_TRUE(fs::exists(StateFolder(game.Game()) / "staging"));
  const auto told = RecoverInterrupted(game.Game());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "The interrupted removal of Other.ini had not changed the game; what it had "
            "prepared was removed.");
  EXPECT_FALSE(fs::exists(StateFolder(game.Game()) / "staging"));
  EXPECT_EQ(ReadBytes(game.Assets() / "kept.pkg"), "the game's kept");
}

TEST_F(TransactionTest, TemporaryFilesOfAnInterruptedWriteAreRemoved) {
  const Path stray = game.Root() / "config" / "coalesced.ini.orvane-123.tmp";
  const Path keep = game.Root() / "config" / "notes.tmp";
  const Path original = StateFolder(game.Game()) / "originals" / "asset" / "x.pkg.orvane-7.tmp";
  WriteBytes(stray, "half");
  WriteBytes(keep, "the player's");
  WriteBytes(original, "half");  // a copy of a game file, kept before its first change
  EXPECT_TRUE(RecoverInterrupted(game.Game()).empty());
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_FALSE(fs::exists(original));
  EXPECT_EQ(ReadBytes(keep), "the player's");
}

// A commit stopped after its journal reached the disk: what a rewrite left beside the
// files of its steps goes with the recovery, in whichever folder the steps wrote.
TEST_F(TransactionTest, TheSweepFindsTheLeftoversBesideAnInterruptedCommitsFiles) {
  const std::vector<std::string> leftovers = {
      "dlc/backup/Pack.ini/kept.pkg.orvane-9.tmp",  // a Keep step's copy
      "asset/sub/created.pkg.orvane-8.tmp",         // a folder a step made
      "asset/kept.pkg.orvane-6.tmp",
  };
  AfterTheJournalIsWritten([&](Scene& fresh, const FolderSnapshot&) {
    for (const auto& name : leftovers) WriteBytes(fresh.game.Root() / name, "half");
    ASSERT_FALSE(RecoverInterrupted(fresh.game.Game()).empty());
    EXPECT_EQ(SnapshotFolder(fresh.game.Root()), fresh.Expected());
  });
}

// A commit stopped right after its journal reached the disk, then the disk changed as a
// power cut or a failing disk could leave it: recovery goes by what the disk holds, not
// by the journal's marks, and says only what it did.
TEST_F(TransactionTest, RecoveryGoesByWhatTheDiskHolds) {
  auto staged = [&](const Scene& s) {
    std::vector<Path> files;
    for (const auto& e : fs::directory_iterator(StateFolder(s.game.Game()) / "staging")) {
      if (e.path().filename().string().starts_with("staged-") &&
          e.path().filename().string().find("undo") == std::string::npos) {
        files.push_back(e.path());
      }
    }
    return files;
  };
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    bool completed;
  };
  const Case cases[] = {
      {"untouched", [](Scene&) {}, true},
      {"a staged file torn",
       [&](Scene& s) {
         for (const auto& f : staged(s)) WriteBytes(f, "torn");
       },
       false},
      {"the staged files gone",
       [&](Scene& s) {
         for (const auto& f : staged(s)) fs::remove(f);
       },
       false},
      {"every step marked done, none on the disk",
       [&](Scene& s) {
         std::string text = ReadBytes(StateFolder(s.game.Game()) / "journal");
         WriteBytes(StateFolder(s.game.Game()) / "journal", text + "done\t5\n");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AfterTheJournalIsWritten([&](Scene& fresh, const FolderSnapshot& start) {
      ASSERT_EQ(SnapshotFolder(fresh.game.Root()), start) << "no step is done yet";
      c.change(fresh);
      const auto told = RecoverInterrupted(fresh.game.Game());
      ASSERT_FALSE(told.empty());
      if (c.completed) {
        EXPECT_EQ(told[0], "The interrupted installation of Pack.ini was completed.");
        EXPECT_EQ(SnapshotFolder(fresh.game.Root()), fresh.Expected());
      } else {
        EXPECT_EQ(told[0],
                  "The interrupted installation of Pack.ini was undone: what it had prepared "
                  "was not whole on the disk. The game is as it was before it.");
        EXPECT_EQ(SnapshotFolder(fresh.game.Root()), start);
      }
      EXPECT_FALSE(fs::exists(StateFolder(fresh.game.Game()) / "journal"));
      EXPECT_FALSE(fs::exists(StateFolder(fresh.game.Game()) / "staging"));
    });
  }
}

// A journal of the first form (a done count beside it, no checksums) is still completed.
TEST_F(TransactionTest, AJournalOfTheFirstFormIsCompleted) {
  const Path state = StateFolder(game.Game());
  fs::create_directories(state / "staging");
  WriteBytes(state / "staging" / "staged-1", "new kept");
  WriteBytes(state / "journal",
             "orvane journal 1\nnoun\tinstallation\nsubject\tOld.ini\n"
             "move\tdlc/toinstall/moved.pkg\tasset/moved.pkg\tdlc/.orvane/staging/staged-2-undo\n"
             "replace\tdlc/.orvane/staging/staged-1\tasset/kept.pkg\tdlc/.orvane/staging/"
             "staged-3-undo\nend\n");
  WriteBytes(state / "journal.done", "1");
  fs::rename(game.Pending() / "moved.pkg", game.Assets() / "moved.pkg");  // the step done
  const auto told = RecoverInterrupted(game.Game());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0], "The interrupted installation of Old.ini was completed.");
  EXPECT_EQ(ReadBytes(game.Assets() / "moved.pkg"), "moved");
  EXPECT_EQ(ReadBytes(game.Assets() / "kept.pkg"), "new kept");
  EXPECT_FALSE(fs::exists(state / "journal"));
  EXPECT_FALSE(fs::exists(state / "journal.done"));
}

// A journal that is not one the program wrote is refused, and nothing is touched.
TEST_F(TransactionTest, ADamagedJournalIsRefused) {
  const std::string head = "orvane journal 2\nnoun\tinstallation\nsubject\tP.ini\n";
  const std::string step = "move\tdlc/toinstall/moved.pkg\tasset/moved.pkg\t\t\t\n";
  for (const std::string& text : {
           head + step + "end",                                // cut before its last line feed
           head + step,                                        // no end
           head + step + "end\nnonsense\n",                    // not a done mark
           head + "replace\tasset/a\tasset/b\t\tx\t1\nend\n",  // no size
           "orvane journal 1\n" + head.substr(17) + "move\ta\tb\t\nend\ndone\t1\n",
           std::string("orvane journal 3\nend\n\n\n"),
       }) {
    SCOPED_TRACE(text);
    WriteBytes(StateFolder(game.Game()) / "journal", text);
    const FolderSnapshot start = SnapshotFolder(game.Root());
    try {
      static_cast<void>(RecoverInterrupted(game.Game()));
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("it is damaged"), std::string::npos) << e.what();
    }
    EXPECT_EQ(SnapshotFolder(game.Root()), start);
  }
}

// What an interrupted rewrite of a package file leaves beside it goes at the next start.
TEST_F(TransactionTest, TemporaryFilesInThePackageFoldersAreRemoved) {
  const Path pending = game.Pending() / "Name.ini.orvane-123.tmp";
  const Path installed = game.Installed() / "Name.ini.orvane-456.tmp";
  WriteBytes(pending, "half");
  WriteBytes(installed, "half");
  EXPECT_TRUE(RecoverInterrupted(game.Game()).empty());
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_TRUE(fs::exists(game.Pending() / "moved.pkg"));
}

}  // namespace
}  // namespace orvane::test
