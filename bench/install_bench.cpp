// An install and a removal of an [ini] package of many lines, against their floor:
// zlib uncompress plus compress2 at level 9 of the same archive, timed in the same
// run. The archive is 2 MiB of plain text, 1 MiB of it the content ID member.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "bench_support.h"
#include "install/install_package.h"
#include "removal/uninstall_package.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

using bench::QuietHost;


// Times the install (range 1 = 0) or the removal (1) of a package of range(0) lines.
void BM_Action(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const bool removal = state.range(1) == 1;
  test::TempDir dir;
  bench::MakeGameFolders(dir.path());
  const Path archive = dir.path() / "config" / "coalesced.ini";
  const Path pending = dir.path() / "dlc" / "toinstall" / "Bench.ini";
  const Path installed = dir.path() / "dlc" / "installed" / "Bench.ini";
  const std::string package = bench::IniPackage(lines);
  ArchiveCycle cycle{GameFolder(dir.path())};
  QuietHost host;
  double actionTime = 0;
  double baselineTime = 0;
  for (auto _ : state) {
    test::WriteBytes(archive, bench::MainArchive().container);
    test::WriteBytes(pending, package);
    if (removal && InstallPackage(cycle, host, pending) != ActionOutcome::Done) {
      state.SkipWithError("install failed");
    }
    const auto t0 = std::chrono::steady_clock::now();
    const ActionOutcome outcome =
        removal ? UninstallPackage(cycle, host, installed, RemovalScope::Everything)
                : InstallPackage(cycle, host, pending);
    const auto t1 = std::chrono::steady_clock::now();
    if (outcome != ActionOutcome::Done) state.SkipWithError("action halted");
    bench::ZlibBaseline(bench::MainArchive().container, bench::MainArchive().plain.size());
    const auto t2 = std::chrono::steady_clock::now();
    state.SetIterationTime(bench::Seconds(t1 - t0));
    actionTime += bench::Seconds(t1 - t0);
    baselineTime += bench::Seconds(t2 - t1);
    fs::remove(removal ? pending : installed);
  }
  state.counters["baseline_ms"] = 1000 * baselineTime / static_cast<double>(state.iterations());
  state.counters["ratio"] = actionTime / baselineTime;
}

BENCHMARK(BM_Action)
    ->ArgNames({"lines", "removal"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
