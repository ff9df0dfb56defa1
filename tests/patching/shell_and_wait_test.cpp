/*
 * Checks how a tool's command line is built and how a tool is started, waited for and stopped,
 * using real child processes in a temporary game folder. The first two tests are plain tables; the
 * others go through ShellAndWait and judge it by its RunResult, by what the child left on disk,
 * and by what the host recorded. The host takes part in the wait: its PumpEvents runs while a
 * child is alive, which lets KillingHost act in the middle of a run, and its toolTimeLimit bounds
 * the run. The SIGCHLD test changes state of the whole process and has to put it back.
 */
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "patching/patching.h"
#include "patching_fixture.h"
#include "support/process_watch.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

TEST(ProcessArgumentsTest, CommandLineTextAndWords) {
  struct Case {
    ProcessArguments arguments;
    std::string commandLine;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {ProcessArguments(), "decompress.exe", {}},
      {ProcessArguments().Text(" ").Name("a.pkg"), "decompress.exe  a.pkg", {"a.pkg"}},
      {ProcessArguments().Text(" -lzo ").Name("c.pkg.old"),
       "decompress.exe  -lzo c.pkg.old",
       {"-lzo", "c.pkg.old"}},
      {ProcessArguments().Text(" ").Name("sub\\a.pkg"),
       "decompress.exe  sub\\a.pkg",
       {"sub\\a.pkg"}},
      {ProcessArguments().Text(" ").Name("my asset.pkg"),
       "decompress.exe  \"my asset.pkg\"",
       {"my asset.pkg"}},
      {ProcessArguments().Name("say \"hi\"\\").Text(" ").Name("x\\"),
       "decompress.exe \"say \\\"hi\\\"\\\\\" x\\",
       {"say \"hi\"\\", "x\\"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandLineText("decompress.exe", c.arguments), c.commandLine);
    EXPECT_EQ(c.arguments.Words(), c.words) << c.commandLine;
  }
  ProcessArguments patch;
  patch.Name("a.pkg").Text(" ").Name("b.pkg").Text(" ").Name("b.pkg.diff");
  EXPECT_EQ(CommandLineText("bspatch.exe", patch), "bspatch.exe a.pkg b.pkg b.pkg.diff");
  // The program's name is quoted by the same rule, and without arguments no blank trails it.
  EXPECT_EQ(CommandLineText("my tool.exe", ProcessArguments()), "\"my tool.exe\"");
}

TEST(WindowShowStateTest, MapsTheWholePart) {
  // The style is rounded down, not cut towards zero: -0.5 becomes -1 and shows normally, where
  // cutting would give 0 and hide the window. 65536 would also turn into 0 if it were squeezed
  // into 16 bits. Values no integer can hold, and NaN, must be caught before a conversion, which
  // would be undefined for them.
  const std::pair<double, ShowState> cases[] = {
      {0, ShowState::Hide},
      {1, ShowState::ShowMaximized},
      {2, ShowState::ShowMinimized},
      {3, ShowState::Minimize},
      {4, ShowState::ShowNormal},
      {5, ShowState::ShowNoActivate},
      {6, ShowState::ShowNormal},
      {-1, ShowState::ShowNormal},
      {0.9, ShowState::Hide},
      {4.7, ShowState::ShowNormal},
      {5.99, ShowState::ShowNoActivate},
      {-0.5, ShowState::ShowNormal},  // -1
      {65536.0, ShowState::ShowNormal},
      {1e300, ShowState::ShowNormal},
      {std::numeric_limits<double>::quiet_NaN(), ShowState::ShowNormal},
  };
  for (const auto& [style, state] : cases) {
    EXPECT_EQ(WindowShowState(style), state) << style;
  }
}

class ShellAndWaitTest : public ToolsFolderFixture {};

TEST_F(ShellAndWaitTest, RunsInAFolderUnderTheGameFolderWithTheGivenArguments) {
  InstallDecompressor();
  test::WriteBytes(Tools() / "my asset.pkg", "payload");
  // Kept to show that the work folder is set for the child alone and the test process stays where
  // it was.
  const fs::path before = fs::current_path();

  EXPECT_EQ(ShellAndWait(game_, host_, "\\dlc\\tools\\", "decompress.exe",
                         ProcessArguments().Text(" -lzo ").Name("my asset.pkg"), 0),
            RunResult::Returned);

  EXPECT_EQ(LogLines(), std::vector<std::string>{"<decompress.exe><-lzo><my asset.pkg>"});
  // The tool writes to a relative "unpacked" folder, so finding the file here proves which folder
  // it ran in.
  EXPECT_EQ(ReadBytes(Tools() / "unpacked" / "my asset.pkg"), "payload");
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_TRUE(host_.said.empty());
}

TEST_F(ShellAndWaitTest, UsesAFullWorkFolderAsItStands) {
  // A sibling of the game folder, so joining it under the game folder by mistake would miss the
  // tool.
  const fs::path elsewhere = temp_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::copy_file(ORVANE_DECOMPRESS_TOOL, elsewhere / "decompress.exe");
  test::WriteBytes(elsewhere / "a.pkg", "A");

  ShellAndWait(game_, host_, elsewhere.string(), "decompress.exe",
               ProcessArguments().Text(" ").Name("a.pkg"), 4.7);

  EXPECT_EQ(LogLines(), std::vector<std::string>{"<decompress.exe><a.pkg>"});
  EXPECT_TRUE(fs::exists(elsewhere / "unpacked" / "a.pkg"));
  EXPECT_FALSE(fs::exists(Tools() / "unpacked"));
}

// The sleeper, run by its full path.
std::string Sleeper() { return ToolDoubles::Word(ORVANE_SLEEPER); }

TEST_F(ShellAndWaitTest, ProgramThatEndsWithinThePauseIsWaitedForAndReaped) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ShellAndWait(game_, host_, "\\dlc\\tools\\", Sleeper(),
                           ProcessArguments().Text("exit 0"), 0),
              RunResult::Returned);
  }
#ifndef _WIN32
  errno = 0;
  // With WNOHANG, waitpid gives 0 for a child still running and a process ID for one that ended
  // unreaped. Only -1 with ECHILD means there is none, and errno is cleared first so that an old
  // value cannot pass for it.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind
  EXPECT_EQ(errno, ECHILD);
#endif
  EXPECT_TRUE(host_.said.empty());
}

// Kills the sleeper from outside once it has written its process ID.
class KillingHost : public RecordingHost {
 public:
  void PumpEvents() override {
    RecordingHost::PumpEvents();
    // The flag limits this to one kill, since the file outlives the process and its ID could later
    // belong to another one.
    if (!killed && !pidFile.empty() && fs::exists(pidFile)) {
      KillProcess(ProcessIdIn(pidFile));
      killed = true;
    }
  }
  // While this is empty or names no existing file, the host kills nothing.
  fs::path pidFile;
  bool killed = false;
};

TEST_F(ShellAndWaitTest, TheProgramsEndDecidesTheResultAndItsStatusIsGiven) {
  struct Case {
    const char* label;
    std::string arguments;
    RunResult result;
    int status;  // -1: any but 0
  };
  const std::string pidFile = ToolDoubles::Word(temp_.path() / "sleeper.pid");
  // The killed case stays last: it leaves its ID file behind, and a later case, with a new host,
  // would find that file and kill by a stale ID.
  const Case cases[] = {
      {"status 0", "exit 0", RunResult::Returned, 0},
      {"status 3", "exit 3", RunResult::Failed, 3},
      {"killed", "sleep " + pidFile, RunResult::Failed, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KillingHost host;
    host.pidFile = pidFile;
    // A value none of the cases expects, so a status that was never filled in shows up, also in
    // the killed case, where any other nonzero value will do.
    int status = -7;
    EXPECT_EQ(ShellAndWait(game_, host, "\\dlc\\tools", Sleeper(),
                           ProcessArguments().Text(c.arguments), 0, &status),
              c.result);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status);
      EXPECT_FALSE(host.killed);
    } else {
      EXPECT_TRUE(host.killed);
      EXPECT_NE(status, 0);
      EXPECT_NE(status, -7);
    }
    EXPECT_TRUE(host.said.empty());
  }
}

TEST_F(ShellAndWaitTest, ProgramThatCannotStartGivesNoMessageAndNoWait) {
  // Wine would run a script for the host: on Windows it is no program at all.
#ifdef _WIN32
  WriteBytes(Tools() / "not-executable.exe", "not a program\n");
#else
  // The file gets no execute permission, so starting it fails. Were it handed to a shell all the
  // same, the script would create "ran", which is looked for at the end.
  WriteBytes(Tools() / "not-executable.exe", "#!/bin/sh\n: > ran\n");
#endif
  for (const char* folder : {"\\dlc\\tools\\", "\\no\\such\\folder"}) {
    for (const char* program : {"missing.exe", "not-executable.exe"}) {
      // The start pause is paid all the same.
      const auto start = std::chrono::steady_clock::now();
      ShellAndWait(game_, host_, folder, program, ProcessArguments().Text(" x"), 0);
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200))
          << folder << program;
    }
  }
  // No events were pumped in any of the four combinations, so the wait was never entered.
  EXPECT_EQ(host_.pumps, 0);
  EXPECT_TRUE(host_.said.empty());
  EXPECT_FALSE(fs::exists(Tools() / "ran"));
}

TEST_F(ShellAndWaitTest, DeliversEventsWhileTheProgramRuns) {
  // The file is written after the sleep, so a call that returned early would not find it.
  InstallTool(Tools() / "slow.exe", "sleep 300\nwrite $1\n");

  // One name with blanks reaches the program as one word.
  ShellAndWait(game_, host_, "\\dlc\\tools", "slow.exe", ProcessArguments().Name("done file"),
               0);

  EXPECT_TRUE(fs::exists(Tools() / "done file"));  // returned only after the program ended
  EXPECT_GT(host_.pumps, 0);
  EXPECT_TRUE(host_.said.empty());
}

// The tool's own children go with it: the sleeper's child here.
TEST_F(ShellAndWaitTest, ProgramPastTheTimeLimitIsStoppedWithWhatItStarted) {
  const fs::path child = temp_.path() / "child.pid";
  // Long enough for the sleeper to start its child and record the ID, which the checks below
  // depend on.
  host_.toolTimeLimit = std::chrono::seconds(2);

  EXPECT_EQ(ShellAndWait(game_, host_, "\\dlc\\tools", Sleeper(),
                         ProcessArguments().Text("start ").Name(ToolDoubles::Word(child)), 0),
            RunResult::Stopped);

  EXPECT_GT(host_.pumps, 0);
  EXPECT_TRUE(host_.said.empty());  // the caller says what was stopped
  ASSERT_TRUE(fs::exists(child)) << "the sleeper had not started its child";
  // The child must be gone before the next check; while it lived, it could still write the ".done"
  // file after the look.
  WaitForProcessEnd(ProcessIdIn(child));
  EXPECT_FALSE(fs::exists(child.string() + ".done"));
}

#ifndef _WIN32
TEST_F(ShellAndWaitTest, ReportsAFailedWait) {
  // With SIGCHLD ignored the system reaps the child itself, so waiting for it fails.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // The old action is saved here and restored right after the call. If it stayed ignored, later
  // tests in this process could not collect the status of their children.
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  ShellAndWait(game_, host_, "\\dlc\\tools", "/bin/sleep", ProcessArguments().Text("0.3"), 0);
  ::sigaction(SIGCHLD, &previous, nullptr);

  // An assertion that ends the test, because the lines below index the first message.
  ASSERT_EQ(host_.said.size(), 1u);
  EXPECT_EQ(host_.said[0].text, "Wait failed or abandoned");
  EXPECT_EQ(host_.said[0].title, "Orvane DLC Manager");
  EXPECT_EQ(host_.said[0].icon, Icon::None);
}

// A Windows executable goes to the wine found on PATH, with its full path first.
TEST_F(ShellAndWaitTest, RunsAWindowsExecutableThroughWineOnPath) {
  const fs::path bin = temp_.path() / "bin";
  InstallTool(bin / "wine", "log\nappend ${ORVANE_TOOL_LOG} <$cwd>\n");
  WriteBytes(Tools() / "tool.exe", "MZ\x90");
  // With the permission granted, a missing right cannot be the reason why the first run does not
  // start.
  fs::permissions(Tools() / "tool.exe", fs::perms::owner_all, fs::perm_options::add);
  const fs::path empty = temp_.path() / "empty";
  {
    ScopedEnvironment path("PATH", empty.string());
    ShellAndWait(game_, host_, "\\dlc\\tools", "tool.exe", ProcessArguments().Text(" a b"), 0);
  }
  EXPECT_TRUE(LogLines().empty());  // no wine: cannot start
  {
    // The first entry holds no wine, so the search has to go on to the second.
    ScopedEnvironment path("PATH", empty.string() + ":" + bin.string());
    ShellAndWait(game_, host_, "\\dlc\\tools", "tool.exe", ProcessArguments().Text(" a b"), 0);
  }

  // The text " a b" arrives as two words, and wine runs in the tool's work folder.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "<" + (bin / "wine").string() + "><" +
                                (Tools() / "tool.exe").string() + "><a><b>",
                            "<" + Tools().string() + ">"}));
  EXPECT_TRUE(host_.said.empty());
}
#endif

}  // namespace
}  // namespace orvane::test
