// How the install grows with its package: lines into one section, long packages spread
// over many sections, and a package that edits all five archives; and how the removal of
// a package of many lines in one section grows. Each prints its ratio to the floor of the
// same run (zlib uncompress plus compress2 at level 9 of the same
// archives). For instructions, run one benchmark under callgrind twice, collecting in
// TimedInstall and then in TimedFloor (--toggle-collect=*TimedInstall*), and compare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_image.h"
#include "base/parallel.h"
#include "bench_support.h"
#include "install/install_package.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

using bench::MainArchive;
using bench::Sample;

// A localized archive of 4 MiB of plain text in two members.
const Sample& LanguageArchive(std::uint32_t seed) {
  static std::unique_ptr<Sample> samples[4];
  auto& sample = samples[seed];
  if (!sample) {
    const std::vector<test::Member> members = {
        {"loc.ini", "[Loc]\r\nA=1\r\n" + test::SyntheticIniText(3 << 20, 11 + seed)},
        {"more.ini", test::SyntheticIniText(1 << 20, 21 + seed)}};
    sample = std::make_unique<Sample>();
    sample->plain = test::BuildPlainArchive(test::SampleHeader(), members);
    sample->container = test::BuildContainer(sample->plain);
  }
  return *sample;
}

// lines lines, every one into the section Bench.One of mk9game.ini: appends of new
// lines, sets of new keys and sets of keys set before.
std::string OneSectionPackage(std::size_t lines) {
  std::string text = "[ini]\r\n";
  for (std::size_t i = 1; i <= lines; ++i) {
    const std::size_t key = i % 4 == 0 ? i / 2 : i;
    text += "line" + std::to_string(i) + "=mk9game.ini|Bench.One|Key" + std::to_string(key) +
            "|Value " + std::to_string(i) + "|" + (i % 2 == 0 ? "1" : "0") + "\r\n";
  }
  return text;
}

// lines lines into each of the five archives.
std::string FiveArchivePackage(std::size_t lines) {
  std::string text = "[ini]\r\n";
  for (std::size_t i = 1; i <= lines; ++i) {
    text += "line" + std::to_string(i) + "=mk9game.ini|Five|Key" + std::to_string(i) + "|V|1\r\n";
  }
  for (const auto code : {"eng", "fra", "por", "spa"}) {
    text += std::string("[") + code + "]\r\n";
    for (std::size_t i = 1; i <= lines; ++i) {
      text += "line" + std::to_string(i) + "=loc.ini|Loc|Key" + std::to_string(i) + "|V|1\r\n";
    }
  }
  return text;
}

struct Totals {
  double action = 0;
  double floor = 0;
  double outputFloor = 0;
};

[[gnu::noinline]] ActionOutcome TimedInstall(ArchiveCycle& cycle, Host& host, const Path& package) {
  return InstallPackage(cycle, host, package);
}

[[gnu::noinline]] void TimedFloor(const std::vector<const Sample*>& samples) {
  for (const Sample* sample : samples) bench::ZlibBaseline(sample->container, sample->plain.size());
}

// The same of the archives an install wrote: a name of its own, so that collecting in
// TimedFloor counts the floor alone.
[[gnu::noipa]] void TimedOutputFloor(const std::vector<const Sample*>& samples) {
  for (const Sample* sample : samples) bench::ZlibBaseline(sample->container, sample->plain.size());
}

// Installs package into a game folder holding the archives; the floor is the same
// work zlib does on those archives.
void RunInstall(benchmark::State& state, const std::string& package,
                const std::vector<std::pair<fs::path, const Sample*>>& archives) {
  test::TempDir dir;
  bench::MakeGameFolders(dir.path());
  const Path pending = dir.path() / "dlc" / "toinstall" / "Bench.ini";
  const Path installed = dir.path() / "dlc" / "installed" / "Bench.ini";
  ArchiveCycle cycle{GameFolder(dir.path())};
  bench::QuietHost host;
  std::vector<const Sample*> samples;
  for (const auto& archive : archives) samples.push_back(archive.second);
  Totals totals;
  for (auto _ : state) {
    for (const auto& [path, sample] : archives)
      test::WriteBytes(dir.path() / path, sample->container);
    test::WriteBytes(pending, package);
    const auto t0 = std::chrono::steady_clock::now();
    const ActionOutcome outcome = TimedInstall(cycle, host, pending);
    const auto t1 = std::chrono::steady_clock::now();
    if (outcome != ActionOutcome::Done) state.SkipWithError("install halted");
    TimedFloor(samples);
    const auto t2 = std::chrono::steady_clock::now();
    // The same floor of the archives the install wrote, which may be larger.
    std::vector<Sample> written;
    for (const auto& [path, sample] : archives) {
      Sample now;
      now.container = test::ReadBytes(dir.path() / path);
      const auto* size = reinterpret_cast<const unsigned char*>(now.container.data());
      now.plain.resize(size[0] | size[1] << 8 | size[2] << 16 |
                       static_cast<std::size_t>(size[3]) << 24);
      written.push_back(std::move(now));
    }
    std::vector<const Sample*> writtenSamples;
    for (const auto& sample : written) writtenSamples.push_back(&sample);
    const auto t3 = std::chrono::steady_clock::now();
    TimedOutputFloor(writtenSamples);
    const auto t4 = std::chrono::steady_clock::now();
    state.SetIterationTime(bench::Seconds(t1 - t0));
    totals.action += bench::Seconds(t1 - t0);
    totals.floor += bench::Seconds(t2 - t1);
    totals.outputFloor += bench::Seconds(t4 - t3);
    // The next install starts from a game without this one's record and backups.
    fs::remove(installed);
    fs::remove_all(dir.path() / "dlc" / ".orvane");
  }
  state.counters["floor_ms"] = 1000 * totals.floor / static_cast<double>(state.iterations());
  state.counters["ratio"] = totals.action / totals.floor;
  state.counters["output_floor_ratio"] = totals.outputFloor / totals.floor;
  state.counters["package_KiB"] = static_cast<double>(package.size()) / 1024;
}

[[gnu::noinline]] ActionOutcome TimedRemoval(ArchiveCycle& cycle, Host& host, const Path& package) {
  return UninstallPackage(cycle, host, package, RemovalScope::Everything);
}

// How a removal goes: by its record alone, edit by edit where the member was changed
// since without the tool, or by the package's lines where the record is gone.
enum class RemovalWay { ByRecord = 0, EditByEdit = 1, ByLines = 2 };

// Installs package, then times its removal; the floor is that of the archive before.
void RunRemoval(benchmark::State& state, const std::string& package, RemovalWay way) {
  test::TempDir dir;
  bench::MakeGameFolders(dir.path());
  const Path archive = dir.path() / "config" / "coalesced.ini";
  const Path pending = dir.path() / "dlc" / "toinstall" / "Bench.ini";
  const Path installed = dir.path() / "dlc" / "installed" / "Bench.ini";
  ArchiveCycle cycle{GameFolder(dir.path())};
  bench::QuietHost host;
  Totals totals;
  for (auto _ : state) {
    test::WriteBytes(archive, MainArchive().container);
    test::WriteBytes(pending, package);
    if (InstallPackage(cycle, host, pending) != ActionOutcome::Done) {
      state.SkipWithError("install halted");
      break;
    }
    if (way == RemovalWay::EditByEdit) {
      ArchiveImage image = ArchiveImage::Read(archive);
      image.Member("mk9game.ini")->WriteString("Bench.Other", "Changed", "1");
      test::WriteBytes(archive, image.Encode());
    } else if (way == RemovalWay::ByLines) {
      fs::remove(*RecordPath(cycle.Game(), "Bench.ini"));
    }
    const auto t0 = std::chrono::steady_clock::now();
    const ActionOutcome outcome = TimedRemoval(cycle, host, installed);
    const auto t1 = std::chrono::steady_clock::now();
    if (outcome != ActionOutcome::Done) state.SkipWithError("removal halted");
    TimedFloor({&MainArchive()});
    const auto t2 = std::chrono::steady_clock::now();
    state.SetIterationTime(bench::Seconds(t1 - t0));
    totals.action += bench::Seconds(t1 - t0);
    totals.floor += bench::Seconds(t2 - t1);
    fs::remove(pending);
    fs::remove_all(dir.path() / "dlc" / ".orvane");
  }
  state.counters["floor_ms"] = 1000 * totals.floor / static_cast<double>(state.iterations());
  state.counters["ratio"] = totals.action / totals.floor;
}

void BM_OneSection(benchmark::State& state) {
  RunInstall(state, OneSectionPackage(static_cast<std::size_t>(state.range(0))),
             {{fs::path("config") / "coalesced.ini", &MainArchive()}});
}

void BM_ManySections(benchmark::State& state) {
  RunInstall(state, bench::IniPackage(static_cast<std::size_t>(state.range(0))),
             {{fs::path("config") / "coalesced.ini", &MainArchive()}});
}

// range(0) 1: the archives one after another; 0: as many at once as there are cores.
void BM_FiveArchives(benchmark::State& state) {
  std::vector<std::pair<fs::path, const Sample*>> archives = {
      {fs::path("config") / "coalesced.ini", &MainArchive()}};
  std::uint32_t seed = 0;
  for (const auto code : {"eng", "fra", "por", "spa"}) {
    archives.push_back(
        {fs::path("localization") / (std::string("coalesced.") + code), &LanguageArchive(seed++)});
  }
  SetArchiveThreads(static_cast<std::size_t>(state.range(0)));
  RunInstall(state, FiveArchivePackage(100), archives);
  SetArchiveThreads(0);
}

// range(0) lines into one section; range(1) the RemovalWay.
void BM_RemoveOneSection(benchmark::State& state) {
  RunRemoval(state, OneSectionPackage(static_cast<std::size_t>(state.range(0))),
             static_cast<RemovalWay>(state.range(1)));
}

BENCHMARK(BM_OneSection)
    ->ArgName("lines")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ManySections)
    ->ArgName("lines")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FiveArchives)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BENCHMARK(BM_RemoveOneSection)
    ->ArgNames({"lines", "way"})
    ->Args({16000, static_cast<int>(RemovalWay::ByRecord)})
    ->Args({16000, static_cast<int>(RemovalWay::EditByEdit)})
    ->Args({16000, static_cast<int>(RemovalWay::ByLines)})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
