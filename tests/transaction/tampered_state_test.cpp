// The program's own state files lie in the game folder, which others may be able to
// write: a record, a journal or a list of work files that says what the program would
// never have written is refused with a message naming the file, and nothing in the
// game (nor beside it) changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "install/install_package.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "removal/uninstall_package.h"
#include "support/game_builder.h"
#include "transaction/transaction.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// A game whose asset shared.pkg the installed package A.ini replaced, and a canary
// folder beside the game folder.
struct TamperedScene {
  TamperedScene() {
    game.WithSampleArchives()
        .WithAsset("shared.pkg", "the game's shared")
        .WithPendingFile("shared.pkg", "A's shared")
        .WithPackage("A.ini", "[Files]\r\nline1=shared.pkg\r\n");
    WriteBytes(outside.path() / "canary" / "secret.txt", "outside");
    RecordingHost quiet;
    EXPECT_EQ(InstallPackage(cycle, quiet, game.Pending() / "A.ini"), ActionOutcome::Done);
  }

  fs::path State() const { return game.Root() / "dlc" / ".orvane"; }
  ActionOutcome RemoveA() {
    return UninstallPackage(cycle, host, game.Installed() / "A.ini", RemovalScope::Everything);
  }

  GameBuilder game;
  TempDir outside;
  ArchiveCycle cycle{game.Game()};
  RecordingHost host;
};

// The first call at which a crash leaves the removal of A.ini with its journal
// written: its commit was interrupted.
std::uint64_t JournalWrittenAt() {
  static const std::uint64_t at = [] {
    for (std::uint64_t n = 1; n < 200; ++n) {
      TamperedScene s;
      fault::Arm(fault::Mode::Crash, n);
      try {
        static_cast<void>(s.RemoveA());
      } catch (const fault::Crash&) {
      }
      fault::Disarm();
      if (fs::exists(s.State() / "journal")) return n;
    }
    return std::uint64_t{0};
  }();
  return at;
}

enum class Start {
  Installed,    // A.ini installed
  Interrupted,  // its removal stopped with the journal written
  Prepared,     // its removal stopped before the journal, the staging area made
};

// The lines of the text with the first of the step kind changed: its field (1 the
// file it changes, 2 the target) set to name.
std::string WithStep(const std::string& journal, std::string_view kind, std::size_t field,
                     std::string_view name) {
  auto lines = SplitKeepingEmpty(journal, '\n');
  for (auto& line : lines) {
    auto fields = SplitKeepingEmpty(line, '\t');
    if (fields.size() <= field || fields[0] != kind) continue;
    fields[field] = std::string(name);
    line.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
  }
  ADD_FAILURE() << "no " << kind << " step in the journal:\n" << journal;
  return journal;
}

struct Case {
  const char* what;
  Start start;
  std::function<void(TamperedScene&)> tamper;
  bool recover;      // the action: recovery, else the removal of A.ini
  const char* file;  // the state file the refusal names
};

const Case kCases[] = {
    {"a record asset line whose kept copy is the main archive", Start::Installed,
     [](TamperedScene& s) {
       const fs::path record = s.State() / "A.ini.record";
       WriteBytes(record, ReplaceAll(ReadBytes(record), "dlc\\backup\\A.ini\\shared.pkg",
                                     "config\\coalesced.ini"));
     },
     false, "A.ini.record"},
    {"a planted record of a package not installed, claiming a takeover", Start::Installed,
     [](TamperedScene& s) {
       std::string text = ReplaceAll(ReadBytes(s.State() / "A.ini.record"), "A.ini", "Evil.ini");
       text = ReplaceAll(text, "\\shared.pkg\t\n", "\\shared.pkg\tA.ini\n");
       WriteBytes(s.State() / "Evil.ini.record", text);
       WriteBytes(s.game.Root() / "dlc" / "backup" / "Evil.ini" / "shared.pkg", "planted");
     },
     false, "Evil.ini.record"},
    {"a journal delete step at the main archive", Start::Interrupted,
     [](TamperedScene& s) {
       const fs::path journal = s.State() / "journal";
       WriteBytes(journal, WithStep(ReadBytes(journal), "delete", 1, "config/coalesced.ini"));
     },
     true, "journal"},
    {"a journal move step onto the main archive", Start::Interrupted,
     [](TamperedScene& s) {
       const fs::path journal = s.State() / "journal";
       WriteBytes(journal, WithStep(ReadBytes(journal), "move", 2, "config/coalesced.ini"));
     },
     true, "journal"},
    {"a journal delete step at a tool", Start::Interrupted,
     [](TamperedScene& s) {
       WriteBytes(s.game.Tools() / "decompress.exe", "the tool");
       const fs::path journal = s.State() / "journal";
       WriteBytes(journal, WithStep(ReadBytes(journal), "delete", 1, "dlc/tools/decompress.exe"));
     },
     true, "journal"},
    {"a scratch list of an interrupted commit naming the main archive", Start::Interrupted,
     [](TamperedScene& s) {
       WriteBytes(s.State() / "staging" / "scratch", "dlc/tools/a.pkg\nconfig/coalesced.ini\n");
     },
     true, "scratch"},
    {"a scratch list of a staging area no commit used naming the main archive", Start::Prepared,
     [](TamperedScene& s) { WriteBytes(s.State() / "staging" / "scratch", "config/coalesced.ini\n"); },
     false, "scratch"},
};

TEST(TamperedState, IsRefusedNamingTheFileAndChangesNothing) {
  const std::uint64_t journalAt = JournalWrittenAt();
  ASSERT_GT(journalAt, 1u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TamperedScene s;
    if (c.start != Start::Installed) {
      fault::Arm(fault::Mode::Crash, c.start == Start::Interrupted ? journalAt : journalAt - 1);
      EXPECT_THROW(static_cast<void>(s.RemoveA()), fault::Crash);
      fault::Disarm();
      ASSERT_EQ(fs::exists(s.State() / "journal"), c.start == Start::Interrupted);
      ASSERT_TRUE(fs::exists(s.State() / "staging"));
    }
    c.tamper(s);
    const FolderSnapshot game = SnapshotFolder(s.game.Root());
    const FolderSnapshot state = SnapshotFolder(s.State());
    const FolderSnapshot canary = SnapshotFolder(s.outside.path());
    try {
      if (c.recover) {
        static_cast<void>(RecoverInterrupted(s.game.Game()));
      } else {
        static_cast<void>(s.RemoveA());
      }
      ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.file), std::string::npos) << message;
      EXPECT_NE(message.find("line "), std::string::npos) << message;
    }
    EXPECT_EQ(SnapshotFolder(s.game.Root()), game);
    EXPECT_EQ(SnapshotFolder(s.State()), state);
    EXPECT_EQ(SnapshotFolder(s.outside.path()), canary);
    EXPECT_EQ(ReadBytes(s.game.Assets() / "shared.pkg"), "A's shared");
  }
}

// The journal as the program wrote it is carried out: the refusals above come from
// what was changed in it.
TEST(TamperedState, AnUntamperedJournalIsCompleted) {
  TamperedScene s;
  fault::Arm(fault::Mode::Crash, JournalWrittenAt());
  EXPECT_THROW(static_cast<void>(s.RemoveA()), fault::Crash);
  fault::Disarm();
  const auto told = RecoverInterrupted(s.game.Game());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0], "The interrupted removal of A.ini was completed.");
  EXPECT_EQ(ReadBytes(s.game.Assets() / "shared.pkg"), "the game's shared");
  EXPECT_EQ(ReadBytes(s.game.Pending() / "shared.pkg"), "A's shared");
}

}  // namespace
}  // namespace orvane::test
