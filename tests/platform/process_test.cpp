#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/process_watch.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sleeper in "start" mode: a program that has started a tool of its own (the
// sleeper in "sleep" mode), and both process IDs once both run.
struct StarterAndTool {
  Process starter;
  long starterId = 0;
  long toolId = 0;
};

StarterAndTool StartStarter(const fs::path& idFile) {
  StarterAndTool run;
  run.starter = Process::Start(ORVANE_SLEEPER, "orvane_sleeper",
                               ProcessArguments().Text("start ").Name(PathToBytes(idFile)),
                               idFile.parent_path(), ShowState::Hide);
  if (!run.starter.Started()) return run;
  const fs::path starterFile = idFile.string() + ".starter";
  while (!fs::exists(starterFile)) {
    if (run.starter.Wait(10ms) == WaitResult::Ended) return run;
  }
  run.starterId = test::ProcessIdIn(starterFile);
  run.toolId = test::ProcessIdIn(idFile);
  return run;
}

// However the program that started a tool ends, the tool ends with it.
TEST(Process, AToolDoesNotOutliveTheProgramThatStartedIt) {
  const std::pair<const char*, std::function<void(StarterAndTool&)>> endings[] = {
      {"stopped",
       [](StarterAndTool& run) {
         run.starter.Stop();
         EXPECT_EQ(run.starter.Wait(0ms), WaitResult::Ended);
       }},
      {"destroyed", [](StarterAndTool& run) { Process gone = std::move(run.starter); }},
      {"killed alone",
       [](StarterAndTool& run) {
         test::KillProcess(run.starterId);
         while (run.starter.Wait(10ms) != WaitResult::Ended) {
         }
       }},
  };
  for (const auto& [ending, end] : endings) {
    SCOPED_TRACE(ending);
    test::TempDir dir;
    const fs::path idFile = dir.path() / "tool.id";
    StarterAndTool run = StartStarter(idFile);
    ASSERT_NE(run.toolId, 0) << "the sleepers did not start";

    end(run);

    test::WaitForProcessEnd(run.toolId);
    EXPECT_FALSE(fs::exists(idFile.string() + ".done"));  // it did not sleep to the end
  }
}

// The status a program ended with is read back: the runner judges tools by it.
TEST(Process, ReadsTheExitStatusOfAProgramThatEnded) {
  for (const int status : {0, 3}) {
    SCOPED_TRACE(status);
    test::TempDir dir;
    Process run = Process::Start(ORVANE_SLEEPER, "orvane_sleeper",
                                 ProcessArguments().Text("exit " + std::to_string(status)),
                                 dir.path(), ShowState::Hide);
    ASSERT_TRUE(run.Started());
    while (run.Wait(10ms) != WaitResult::Ended) {
    }
    EXPECT_EQ(run.ExitStatus(), status);
  }
}

TEST(Process, AProgramKilledFromOutsideHasAStatusThatIsNotSuccess) {
  test::TempDir dir;
  const fs::path idFile = dir.path() / "tool.id";
  Process run = Process::Start(ORVANE_SLEEPER, "orvane_sleeper",
                               ProcessArguments().Text("sleep ").Name(PathToBytes(idFile)),
                               dir.path(), ShowState::Hide);
  ASSERT_TRUE(run.Started());
  while (!fs::exists(idFile)) {
    ASSERT_NE(run.Wait(10ms), WaitResult::Ended) << "the sleeper ended by itself";
  }
  EXPECT_EQ(run.ExitStatus(), std::nullopt);  // still running

  test::KillProcess(test::ProcessIdIn(idFile));
  while (run.Wait(10ms) != WaitResult::Ended) {
  }
  const auto status = run.ExitStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
}

}  // namespace
}  // namespace orvane
