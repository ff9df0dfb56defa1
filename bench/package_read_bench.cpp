// Reading a package file: LoadPackage and both checks over packages of many
// numbered lines in [ini] and in one language section.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "package/package.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace {

using namespace orvane;

// Keys take their number from i and so never repeat, while i % 97 spreads them over at most 97
// sections: line98 puts Key98 in Section1, beside Key1.
std::string PackageText(std::size_t lines) {
  std::string text = "[Description]\r\nline1=A large package\r\n[ini]\r\n";
  for (std::size_t i = 1; i <= lines; ++i) {
    text += "line" + std::to_string(i) + "=mk9game.ini|Section" + std::to_string(i % 97) + "|Key" +
            std::to_string(i) + "|Value " + std::to_string(i) + "|1\r\n";
  }
  text += "AddID=Char_Alpha\r\n[eng]\r\n";
  // 10,000 lines give 1,000 here; fewer than 10 leave the section empty.
  for (std::size_t i = 1; i <= lines / 10; ++i) {
    text += "line" + std::to_string(i) + "=CharNames.eng|Names|Char" + std::to_string(i) +
            "|Name|1\r\n";
  }
  return text;
}

// An empty path marks a size not yet written, so repeated runs of a size share one file. Map
// entries never move, so the returned reference outlives later insertions.
const Path& PackageFile(std::size_t lines) {
  static test::TempDir dir;
  static std::map<std::size_t, Path> files;
  auto& path = files[lines];
  if (path.empty()) {
    path = dir.path() / ("package" + std::to_string(lines) + ".ini");
    WriteFile(path, PackageText(lines));
  }
  return path;
}

void BM_LoadAndCheckPackage(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const Path& path = PackageFile(lines);
  for (auto _ : state) {
    const Package package = LoadPackage(path);
    benchmark::DoNotOptimize(CheckForInstall(package));
    benchmark::DoNotOptimize(CheckForRemoval(package));
  }
  // N leaves out the [eng] lines, but they stay a tenth of it, so the fitted growth keeps its
  // shape.
  state.SetComplexityN(state.range(0));
  state.counters["bytes"] = static_cast<double>(FileLength(path));
}
BENCHMARK(BM_LoadAndCheckPackage)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
