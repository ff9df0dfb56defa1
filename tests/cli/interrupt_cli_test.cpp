#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "platform/process.h"
#include "support/game_builder.h"
#include "support/process_watch.h"
#include "support/tool_double.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kCancelled = "The action was cancelled before it changed anything.\n";

// Returns once path exists; false when the run ended first.
bool WaitForFile(RunningCli& run, const fs::path& path) {
  while (!fs::exists(path)) {
    if (run.Ended()) return fs::exists(path);
    SleepMilliseconds(10ms);
  }
  return true;
}

class InterruptTest : public ::testing::Test {
 protected:
  InterruptTest() {
    game.WithSampleArchives()
        .WithAsset("a.pkg", "asset")
        .WithPendingFile("b.pkg.diff", "patch")
        .WithPendingFile("shipped.bin", "shipped")
        .WithPackage("Slow.ini",
                     "[Patch]\r\nline1=a.pkg|b.pkg\r\n[Files]\r\nline1=shipped.bin\r\n"
                     "[ini]\r\nline1=mk9game.ini|Player.DownloadContentID|Char_Gamma|3|1\r\n");
  }

  std::vector<std::string> In(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--game", game.Root().string()});
    return args;
  }
  std::string Log() const {
    const fs::path log = game.Root() / "dlc" / "orvane.log";
    return fs::exists(log) ? ReadBytes(log) : "";
  }

  GameBuilder game;
  TempDir scratch;
};

// Ctrl+C while the decompressor runs: the tool is ended, the install stops having
// changed nothing, says so and ends with the status of an interrupt.
TEST_F(InterruptTest, CtrlCBeforeTheCommitCancelsTheActionAndEndsItsTool) {
  const ToolDoubles tools(ORVANE_TOOL_DOUBLE);
  const fs::path pidFile = scratch.path() / "sleeper.pid";
  tools.Install(game.Tools() / "decompress.exe", "run " + ToolDoubles::Word(ORVANE_SLEEPER) +
                                                     " sleep " + ToolDoubles::Word(pidFile) + "\n");
  tools.Install(game.Tools() / "bspatch.exe", "copy $1 $2\n");
  const FolderSnapshot before = SnapshotFolder(game.Root());

  RunningCli run({}, In({"install", "Slow.ini"}));
  ASSERT_TRUE(WaitForFile(run, pidFile)) << testing::PrintToString(run.Wait());
  const long sleeper = ProcessIdIn(pidFile);
  run.Interrupt();
  const CliResult cancelled = run.Wait();

  EXPECT_EQ(cancelled.status, 130) << testing::PrintToString(cancelled);
  EXPECT_EQ(cancelled.err, kCancelled);
  EXPECT_EQ(cancelled.out, "");
  WaitForProcessEnd(sleeper);
  EXPECT_FALSE(fs::exists(pidFile.string() + ".done")) << "the tool outlived the action";
  EXPECT_EQ(SnapshotFolder(game.Root()), before);
  EXPECT_NE(Log().find("\tinstallation\tSlow.ini\tcancelled\tThe action was cancelled"),
            std::string::npos)
      << Log();

  // Nothing of it is left to recover, and the package installs as ever.
  const CliResult recovered = RunCliIn(game.Root(), {"recover"});
  EXPECT_EQ(recovered.out, "Nothing was interrupted.\n") << testing::PrintToString(recovered);
  tools.Install(game.Tools() / "decompress.exe", "copy $last unpacked/$last\n");
  const CliResult installed = RunCliIn(game.Root(), {"install", "Slow.ini"});
  EXPECT_EQ(installed.status, 0) << testing::PrintToString(installed);
  EXPECT_EQ(ReadBytes(game.Assets() / "b.pkg"), "asset");
}

#ifndef _WIN32
// Once the commit has begun Ctrl+C waits: the action completes and says that it did.
// The action log is a FIFO here, so that the commit stops at its entry until the test
// reads it; Windows has no file that holds a writer so.
TEST_F(InterruptTest, CtrlCDuringTheCommitIsHeldUntilTheActionHasEnded) {
  const fs::path log = game.Root() / "dlc" / "orvane.log";
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  const ToolDoubles tools(ORVANE_TOOL_DOUBLE);
  tools.Install(game.Tools() / "decompress.exe", "copy $last unpacked/$last\n");
  tools.Install(game.Tools() / "bspatch.exe", "copy $1 $2\n");

  RunningCli run({}, In({"install", "Slow.ini"}));
  ASSERT_TRUE(WaitForFile(run, game.Root() / "dlc" / ".orvane" / "journal"))
      << testing::PrintToString(run.Wait());
  run.Interrupt();
  std::string entry;
  {
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) entry.append(buffer, n);
    ::close(fd);
  }
  const CliResult done = run.Wait();

  EXPECT_EQ(done.status, 0) << testing::PrintToString(done);
  EXPECT_EQ(done.out, "Slow.ini Installed!\n");
  EXPECT_EQ(done.err,
            "Interrupted while the changes were being written: the action was completed first.\n");
  EXPECT_NE(entry.find("\tinstallation\tSlow.ini\tdone\t"), std::string::npos) << entry;
  EXPECT_TRUE(fs::exists(game.Installed() / "Slow.ini"));
  EXPECT_EQ(ReadBytes(game.Assets() / "shipped.bin"), "shipped");
  EXPECT_FALSE(fs::exists(game.Root() / "dlc" / ".orvane" / "journal"));
}
#endif

}  // namespace
}  // namespace orvane::test
