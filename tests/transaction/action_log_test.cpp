#include "transaction/action_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/fault.h"
#include "support/game_builder.h"
#include "support/recording_host.h"
#include "transaction/transaction.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Outside names may hold the log's separators; they come back as they went in, and
// lines that are no record are passed over.
TEST(ActionLog, EntriesComeBackAsWrittenWhateverTheirNamesHold) {
  GameBuilder game;
  const LogEntry first{
      "2026-01-02T03:04:05Z",
      "installation",
      "Tab\there\\.ini",
      "done",
      "",
      {{StepRecord::Kind::Move, "dlc/toinstall/a\nb.pak", "asset/a\nb.pak", "shipped", {}},
       {StepRecord::Kind::Replace, "config/coalesced.ini", "", "2 [ini] lines",
        {"mk9game.ini", "odd\tname.ini"}}}};
  ASSERT_EQ(AppendToActionLog(game.Game(), first), std::nullopt);
  AppendToFile(ActionLogPath(game.Game()),
               "a line edited in by hand\n\tchange\tof\tnothing\n\tfrob\tasset/x\t\ta kind never written\n");
  ASSERT_EQ(
      AppendToActionLog(
          game.Game(),
          {{}, "removal", "P.ini", "failed", "Cannot move\r\n\r\nThe removal was undone.", {}}),
      std::nullopt);

  const auto entries = ReadActionLog(game.Game());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].time, first.time);
  EXPECT_EQ(entries[0].package, first.package);
  EXPECT_EQ(entries[0].changes, first.changes);
  EXPECT_EQ(entries[1].action, "removal");
  EXPECT_EQ(entries[1].detail, "Cannot move / The removal was undone.");  // one line
  EXPECT_EQ(entries[1].time.size(), 20u) << entries[1].time;              // stamped now
  EXPECT_TRUE(entries[1].changes.empty());
}

// The log's line of the recovery: what the interrupted action was and what completing
// it changed, or that it was discarded.
TEST(ActionLog, RecoveryIsLogged) {
  struct Case {
    std::uint64_t crashAt;  // the disk-changing call of the commit that a crash stops
    std::string outcome;
    std::size_t changes;
  };
  // Call 1 takes the staging area's action file away, call 2 writes the journal; call 3
  // is the first step.
  for (const Case& c : {Case{1, "discarded", 0}, Case{3, "completed", 1}}) {
    GameBuilder game;
    game.WithAsset("a.pkg", "old");
    {
      Transaction tx(game.Game(), {"installation", "Pack.ini"});
      const Path staged = tx.Stage("new");
      tx.Replace(staged, game.Assets() / "a.pkg", "patched");
      fault::Arm(fault::Mode::Crash, c.crashAt);
      EXPECT_THROW(static_cast<void>(tx.Commit()), fault::Crash);
    }
    fault::Disarm();
    ASSERT_FALSE(fs::exists(ActionLogPath(game.Game())));
    static_cast<void>(RecoverInterrupted(game.Game()));
    const auto entries = ReadActionLog(game.Game());
    ASSERT_EQ(entries.size(), 1u) << c.outcome;
    EXPECT_EQ(entries[0].action, "recovery");
    EXPECT_EQ(entries[0].package, "Pack.ini");
    EXPECT_EQ(entries[0].outcome, c.outcome);
    EXPECT_EQ(entries[0].detail, "the interrupted installation");
    ASSERT_EQ(entries[0].changes.size(), c.changes);
    if (c.changes > 0) {
      EXPECT_EQ(entries[0].changes[0].kind, StepRecord::Kind::Replace);
      EXPECT_EQ(entries[0].changes[0].path, PathToBytes(Path("asset") / "a.pkg"));
    }
  }
}

// RunLogged logs the halt with what the person was told and the failure with its
// message, which still reaches the front end.
TEST(ActionLog, HaltsAndFailuresOfAnActionAreLogged) {
  GameBuilder game;
  RecordingHost host;
  RunLogged(game.Game(), host, {"removal", "P.ini"}, [](Host& told) {
    told.ShowMessage("Nothing to remove.\r\n\r\nUnInstallation Halted!", "Package Error!",
                     Icon::Critical);
    return true;
  });
  EXPECT_THROW(RunLogged(game.Game(), host, {"installation", "Q.ini"},
                         [](Host&) -> bool { throw Error("Cannot read \"x\": gone"); }),
               Error);
  RunLogged(game.Game(), host, {"installation", "R.ini"}, [](Host&) { return false; });

  ASSERT_EQ(host.said.size(), 1u);  // the halt's own message, passed on
  const auto entries = ReadActionLog(game.Game());
  ASSERT_EQ(entries.size(), 2u);  // a finished action is logged by its commit
  EXPECT_EQ(entries[0].outcome, "halted");
  EXPECT_EQ(entries[0].detail, "Package Error! Nothing to remove. / UnInstallation Halted!");
  EXPECT_EQ(entries[1].package, "Q.ini");
  EXPECT_EQ(entries[1].outcome, "failed");
  EXPECT_EQ(entries[1].detail, "Cannot read \"x\": gone");
}

}  // namespace
}  // namespace orvane::test
