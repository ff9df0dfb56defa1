// The archive cycle (PrepareArchive + RebuildArchive) against its floor: zlib
// uncompress plus compress2 at level 9 of the same bytes, timed in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "archive/archive_cycle.h"
#include "bench_support.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace orvane;

struct Sample {
  std::string plain;
  std::string container;
};

// About 40 members of varied ini text making up `bytes` of plain archive.
const Sample& SampleOf(std::size_t bytes) {
  static std::map<std::size_t, std::unique_ptr<Sample>> cache;
  auto& slot = cache[bytes];
  if (!slot) {
    std::vector<test::Member> members;
    const std::size_t count = 40;
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // Sizes grow with i, as a few large members dominate a real archive.
      std::size_t size = bytes * 2 * (i + 1) / (count * (count + 1));
      if (i + 1 == count) size = bytes > used ? bytes - used : 1;
      std::string text = test::SyntheticIniText(size, static_cast<std::uint32_t>(i + 1));
      if (!text.empty() && text.back() == '\n') text.back() = 'x';
      char name[32];
      std::snprintf(name, sizeof name, "member%02zu.ini", i);
      members.emplace_back(name, std::move(text));
      used += size;
    }
    slot = std::make_unique<Sample>();
    slot->plain = test::BuildPlainArchive(test::SampleHeader(), members);
    slot->container = test::BuildContainer(slot->plain);
  }
  return *slot;
}

void BM_Baseline(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) bench::ZlibBaseline(sample.container, sample.plain.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample.plain.size()));
}

// Times the cycle; each iteration also runs the baseline (untimed) so that the
// ratio compares the two under the same conditions.
void BM_Cycle(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<std::size_t>(state.range(0)) << 20);
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "dlc");
  std::filesystem::create_directories(dir.path() / "config");
  const Path archive = dir.path() / "config" / "coalesced.ini";
  test::WriteBytes(archive, sample.container);
  ArchiveCycle cycle{GameFolder(dir.path())};
  double cycleTime = 0;
  double baselineTime = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    cycle.PrepareArchive(archive);
    cycle.RebuildArchive(archive);
    const auto t1 = std::chrono::steady_clock::now();
    bench::ZlibBaseline(sample.container, sample.plain.size());
    const auto t2 = std::chrono::steady_clock::now();
    state.SetIterationTime(bench::Seconds(t1 - t0));
    cycleTime += bench::Seconds(t1 - t0);
    baselineTime += bench::Seconds(t2 - t1);
  }
  if (test::ReadBytes(archive) != sample.container) state.SkipWithError("archive changed");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample.plain.size()));
  state.counters["baseline_ms"] = 1000 * baselineTime / static_cast<double>(state.iterations());
  state.counters["ratio"] = cycleTime / baselineTime;
}

BENCHMARK(BM_Baseline)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cycle)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
