// Peak memory of orvane-dlc installing and removing an [ini] package of 1,000 lines in
// a game folder whose archive holds PLAIN MiB of text (half of it the content ID
// member), and of it refusing an archive that would inflate to 2 GiB. Each action runs
// as a process of its own; its peak resident size comes from the system (wait4), so
// it includes the program's own start-up size (a few MiB) and what the child shared of
// this process before its exec (kept small: the inputs are built, written and freed
// first).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_test_support.h"
#include "bench_support.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane;

// Runs orvane-dlc with arguments; its peak resident size in MiB (negative when it
// could not be run).
double PeakMiB(const std::vector<std::string>& arguments, int* status) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string program = ORVANE_CLI;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  rusage usage{};
  if (pid < 0 || ::wait4(pid, status, 0, &usage) != pid) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// Install, then removal, of the package into an archive of range(0) MiB of plain text.
void BM_PeakMemory(benchmark::State& state) {
  const std::size_t plainMiB = static_cast<std::size_t>(state.range(0));
  test::TempDir dir;
  const fs::path game = bench::MakeGameFolders(dir.path() / "game");
  double plainSize = 0;
  {
    std::string mk9game = "[DefaultPlayer]\r\nName=Player\r\n[Player.DownloadContentID]\r\nA=1\r\n";
    mk9game += test::SyntheticIniText((plainMiB << 20) / 2, 7);
    const std::vector<test::Member> members = {
        {"DefaultEngine.ini", test::SyntheticIniText((plainMiB << 20) / 4, 3)},
        {"mk9game.ini", mk9game},
        {"zz.ini", test::SyntheticIniText((plainMiB << 20) / 4, 5)}};
    const std::string plain = test::BuildPlainArchive(test::SampleHeader(), members);
    test::WriteBytes(game / "config" / "coalesced.ini", test::BuildContainer(plain));
    plainSize = static_cast<double>(plain.size()) / (1 << 20);
  }
  // A child's peak counts what it shared of this process before its exec.
  ::malloc_trim(0);
  double install = 0, removal = 0;
  for (auto _ : state) {
    test::WriteBytes(game / "dlc" / "toinstall" / "Bench.ini", bench::IniPackage(1000));
    int status = 0;
    install = PeakMiB({"--game", game.string(), "install", "Bench.ini"}, &status);
    if (status != 0) state.SkipWithError("install failed");
    removal = PeakMiB({"--game", game.string(), "uninstall", "Bench.ini"}, &status);
    if (status != 0) state.SkipWithError("removal failed");
  }
  state.counters["plain_MiB"] = plainSize;
  state.counters["install_peak_MiB"] = install;
  state.counters["removal_peak_MiB"] = removal;
  state.counters["install_ratio"] = install / plainSize;
  state.counters["within_bound"] = install / (1.5 * plainSize + 3 * 0.05 + 16);
  state.counters["removal_ratio"] = removal / plainSize;
}

// Install of a package of about range(0) MB of [ini] lines into an archive of 2 MiB of
// plain text: the peak against the package's size, and against the bound of 1.5 x the
// plain archive + 3 x the package file + 16 MiB (within_bound below 1 keeps it).
void BM_PeakMemoryByPackage(benchmark::State& state) {
  const std::size_t packageMB = static_cast<std::size_t>(state.range(0));
  test::TempDir dir;
  const fs::path game = bench::MakeGameFolders(dir.path() / "game");
  double plainSize = 0;
  double packageSize = 0;
  {
    const std::vector<test::Member> members = bench::MainArchiveMembers();
    const std::string plain = test::BuildPlainArchive(test::SampleHeader(), members);
    test::WriteBytes(game / "config" / "coalesced.ini", test::BuildContainer(plain));
    plainSize = static_cast<double>(plain.size()) / (1 << 20);
  }
  ::malloc_trim(0);
  double install = 0;
  for (auto _ : state) {
    {
      const std::string package = bench::IniPackage(packageMB * 1000000 / 56);
      packageSize = static_cast<double>(package.size()) / (1 << 20);
      test::WriteBytes(game / "dlc" / "toinstall" / "Bench.ini", package);
    }
    ::malloc_trim(0);
    int status = 0;
    install = PeakMiB({"--game", game.string(), "install", "Bench.ini"}, &status);
    if (status != 0) state.SkipWithError("install failed");
    fs::remove_all(game / "dlc" / ".orvane");
    fs::remove(game / "dlc" / "installed" / "Bench.ini");
  }
  state.counters["plain_MiB"] = plainSize;
  state.counters["package_MiB"] = packageSize;
  state.counters["install_peak_MiB"] = install;
  state.counters["per_package_MiB"] = install / packageSize;
  state.counters["within_bound"] = install / (1.5 * plainSize + 3 * packageSize + 16);
}

// An archive of a few MiB whose stream would inflate to 2 GiB: refused, at what peak.
// Its size field says 2,130,706,432 bytes (range 0 = 0), or 1 MiB (1): a lie that only
// inflating shows.
void BM_PeakMemoryOfABomb(benchmark::State& state) {
  test::TempDir dir;
  const fs::path game = bench::MakeGameFolders(dir.path() / "game");
  const std::uint64_t inflated = std::uint64_t{2} << 30;
  double containerSize = 0;
  {
    std::string container(4, '\0');
    if (state.range(0) == 0) {
      container[3] = 0x7f;
    } else {
      container[2] = 0x10;
    }
    container += test::ZeroStream(inflated, true);
    test::WriteBytes(game / "config" / "coalesced.ini", container);
    containerSize = static_cast<double>(container.size()) / (1 << 20);
  }
  ::malloc_trim(0);
  double peak = 0;
  int status = 0;
  for (auto _ : state) {
    test::WriteBytes(game / "dlc" / "toinstall" / "Bomb.ini",
                     "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|X|1\r\n");
    peak = PeakMiB({"--game", game.string(), "install", "Bomb.ini"}, &status);
  }
  if (status == 0) state.SkipWithError("the bomb was installed into");
  state.counters["container_MiB"] = containerSize;
  state.counters["peak_MiB"] = peak;
}

BENCHMARK(BM_PeakMemory)
    ->ArgName("plain_MiB")
    ->Arg(2)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryByPackage)
    ->ArgName("package_MB")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryOfABomb)
    ->ArgName("lying_size")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
