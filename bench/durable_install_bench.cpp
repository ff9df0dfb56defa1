// A small install, where the flushes that make it durable are most of its cost: a
// 0.1 MiB main archive, a package of a few [ini] lines, a shipped file and a preview.
// Reports the flushes (fsync of a file or a folder) each install makes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench_support.h"
#include "install/install_package.h"
#include "platform/fault.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

void BM_SmallInstall(benchmark::State& state) {
  test::TempDir dir;
  bench::MakeGameFolders(dir.path());
  const Path archive = dir.path() / "config" / "coalesced.ini";
  const Path pending = dir.path() / "dlc" / "toinstall" / "Small.ini";
  const Path installed = dir.path() / "dlc" / "installed" / "Small.ini";
  std::string mk9game = "[DefaultPlayer]\r\nName=Player\r\n[Player.DownloadContentID]\r\nA=1\r\n";
  mk9game += test::SyntheticIniText(100 << 10, 7);
  const std::string container = test::BuildContainer(
      test::BuildPlainArchive(test::SampleHeader(), {{"mk9game.ini", mk9game}}));
  const std::string package = "[Files]\r\nline1=small.bin\r\n" + bench::IniPackage(5);
  ArchiveCycle cycle{GameFolder(dir.path())};
  bench::QuietHost host;
  std::uint64_t flushes = 0;
  for (auto _ : state) {
    test::WriteBytes(archive, container);
    test::WriteBytes(pending, package);
    test::WriteBytes(pending.parent_path() / "Small.ini.jpg", "JPEG");
    test::WriteBytes(pending.parent_path() / "small.bin", "shipped");
    fs::remove(dir.path() / "asset" / "small.bin");
    const std::uint64_t before = fault::Flushes();
    const auto t0 = std::chrono::steady_clock::now();
    if (InstallPackage(cycle, host, pending) != ActionOutcome::Done) {
      state.SkipWithError("install halted");
    }
    const auto t1 = std::chrono::steady_clock::now();
    flushes += fault::Flushes() - before;
    state.SetIterationTime(bench::Seconds(t1 - t0));
    fs::remove(installed);
    fs::remove(installed.parent_path() / "Small.ini.jpg");
    fs::remove(dir.path() / "dlc" / ".orvane" / "Small.ini.record");
  }
  state.counters["fsyncs"] = static_cast<double>(flushes) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SmallInstall)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace
