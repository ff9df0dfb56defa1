// A stand-in for an outside tool that does not finish on its own in time.
//
//   orvane_sleeper sleep FILE   writes its process ID to FILE, sleeps 20 s, then
//                               writes FILE + ".done"
//   orvane_sleeper exit N       ends at once with status N
//   orvane_sleeper start FILE   starts "orvane_sleeper sleep FILE" as the program
//                               starts its tools, writes its own process ID to
//                               FILE + ".starter" once FILE is there, then sleeps
//
// A test that stops or kills one of them sees from ".done" whether the sleeper
// outlived it. Each file appears whole (written aside, then renamed).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/process.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kSleep = 20s;

long OwnProcessId() {
#ifdef _WIN32
  return static_cast<long>(::GetCurrentProcessId());
#else
  return static_cast<long>(::getpid());
#endif
}

void WriteWhole(const fs::path& file, const std::string& text) {
  const fs::path aside = file.string() + ".part";
  std::ofstream(aside, std::ios::binary) << text;
  fs::rename(aside, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "exit") return std::atoi(argv[2]);
  if (argc != 3) {
    std::cerr << "usage: orvane_sleeper sleep|start FILE, or orvane_sleeper exit N\n";
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path file = fs::absolute(argv[2]);
  if (mode == "sleep") {
    WriteWhole(file, std::to_string(OwnProcessId()));
    orvane::SleepMilliseconds(kSleep);
    WriteWhole(file.string() + ".done", "");
    return 0;
  }
  if (mode != "start") return 2;
#ifdef _WIN32
  const fs::path self = orvane::ExecutableFolder() / "orvane_sleeper.exe";
#else
  const fs::path self = orvane::ExecutableFolder() / "orvane_sleeper";
#endif
  orvane::ProcessArguments arguments;
  arguments.Text("sleep ").Name(orvane::PathToBytes(file));
  orvane::Process sleeper = orvane::Process::Start(self, "orvane_sleeper", arguments,
                                                   file.parent_path(), orvane::ShowState::Hide);
  if (!sleeper.Started()) return 1;
  while (!fs::exists(file)) {
    if (sleeper.Wait(10ms) == orvane::WaitResult::Ended) return 1;
  }
  WriteWhole(file.string() + ".starter", std::to_string(OwnProcessId()));
  orvane::SleepMilliseconds(kSleep);
  return 0;
}
