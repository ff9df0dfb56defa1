#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "patching/patching.h"
#include "patching/start_pause_seam.h"
#include "platform/error.h"

namespace orvane {
namespace {

constexpr std::chrono::milliseconds kStartPause{200};
constexpr std::chrono::milliseconds kWaitSlice{1};

std::atomic<std::chrono::milliseconds::rep> startPause{kStartPause.count()};

// "\..." lies under the game folder; anything else is used as it stands.
Path ResolveWorkFolder(const GameFolder& game, std::string_view workFolder) {
  if (workFolder.empty()) return std::filesystem::current_path();
  if (workFolder.front() != '\\') return PathFromBytes(workFolder);
  const auto rest = workFolder.find_first_not_of("\\/");
  if (rest == std::string_view::npos) return game.Root();
  return game.Fixed(workFolder);
}

// A bare program name is the file of that name in the working folder, matched
// without regard to letter case like every name in the game folder.
Path ResolveProgram(const Path& folder, std::string_view program) {
  const Path given = PathFromBytes(program);
  if (given.is_absolute()) return given;
  try {
    return JoinFixed(folder, program);
  } catch (const Error&) {
    return folder / given;
  }
}

}  // namespace

void seam::SetStartPause(std::chrono::milliseconds pause) { startPause = pause.count(); }

std::chrono::milliseconds seam::StartPause() { return std::chrono::milliseconds(startPause); }

ShowState WindowShowState(double windowStyle) {
  const double whole = std::floor(windowStyle);
  if (!(whole >= INT16_MIN && whole <= INT16_MAX)) return ShowState::ShowNormal;
  switch (static_cast<std::int16_t>(whole)) {
    case 0:
      return ShowState::Hide;
    case 1:
      return ShowState::ShowMaximized;
    case 2:
      return ShowState::ShowMinimized;
    case 3:
      return ShowState::Minimize;
    case 4:
      return ShowState::ShowNormal;
    case 5:
      return ShowState::ShowNoActivate;
    default:
      return ShowState::ShowNormal;
  }
}

RunResult ShellAndWait(const GameFolder& game, Host& host, std::string_view workFolder,
                       std::string_view program, const ProcessArguments& arguments,
                       double windowStyle, int* exitStatus) {
  const ShowState showState = WindowShowState(windowStyle);
  const auto start = std::chrono::steady_clock::now();
  Process process;
  try {
    const Path folder = ResolveWorkFolder(game, workFolder);
    process =
        Process::Start(ResolveProgram(folder, program), program, arguments, folder, showState);
  } catch (const Error&) {
    // A working folder that cannot be named: the program cannot be started.
  }
  SleepMilliseconds(seam::StartPause());
  if (!process.Started()) return RunResult::Returned;
  for (;;) {
    switch (process.Wait(kWaitSlice)) {
      case WaitResult::TimedOut: {
        // In whole seconds, so that no limit overflows the clock.
        const auto ran = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start);
        if (ran >= host.toolTimeLimit) {
          process.Stop();
          return RunResult::Stopped;
        }
        host.PumpEvents();
        break;
      }
      case WaitResult::Ended:
      {
        const auto status = process.ExitStatus();
        if (exitStatus && status) *exitStatus = *status;
        return status == 0 ? RunResult::Returned : RunResult::Failed;
      }
      case WaitResult::Failed:
        host.ShowMessage("Wait failed or abandoned", kAppTitle, Icon::None);
        return RunResult::Returned;
    }
  }
}

}  // namespace orvane
