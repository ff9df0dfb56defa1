// Many installed packages that share a key: the install and the removal of one more,
// "owner" of the key, and the removal of the package installed first, at 1, 10, 100
// and 1,000 installed packages. The install is
// also measured against its floor, zlib uncompress plus compress2 at level 9 of the
// same archive (256 KiB of plain text). The installed packages are real installs,
// made once and kept from one size to the next (not timed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "bench_support.h"
#include "install/install_package.h"
#include "record/install_record.h"
#include "record/record_index.h"
#include "removal/uninstall_package.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

using bench::QuietHost;

std::string SharedKeyPackage(const std::string& value) {
  return "[ini]\r\nline1=mk9game.ini|Shared|Key|" + value + "|1\r\nline2=mk9game.ini|Shared|Line|" +
         value + "|0\r\n";
}

// One game folder, its installed packages growing from one size to the next.
struct Installed {
  test::TempDir dir;
  std::string plain;
  std::string container;
  std::unique_ptr<ArchiveCycle> cycle;
  std::size_t count = 0;

  Installed() {
    bench::MakeGameFolders(dir.path());
    std::string mk9game = "[Shared]\r\nKey=Game\r\n[Player.DownloadContentID]\r\nA=1\r\n";
    mk9game += test::SyntheticIniText(1 << 17, 7);
    const std::vector<test::Member> members = {
        {"DefaultEngine.ini", test::SyntheticIniText(1 << 17, 3)}, {"mk9game.ini", mk9game}};
    plain = test::BuildPlainArchive(test::SampleHeader(), members);
    container = test::BuildContainer(plain);
    test::WriteBytes(dir.path() / "config" / "coalesced.ini", container);
    cycle = std::make_unique<ArchiveCycle>(GameFolder(dir.path()));
  }
  Path Pending(const std::string& name) const { return dir.path() / "dlc" / "toinstall" / name; }
  Path Installed_(const std::string& name) const { return dir.path() / "dlc" / "installed" / name; }
  bool Install(const std::string& name, const std::string& value) {
    QuietHost host;
    test::WriteBytes(Pending(name), SharedKeyPackage(value));
    if (InstallPackage(*cycle, host, Pending(name)) != ActionOutcome::Done) return false;
    if (name != "Probe.ini") order.push_back(name);
    return true;
  }
  void GrowTo(std::size_t n) {
    for (; count < n; ++count) {
      if (!Install("Pack" + std::to_string(count) + ".ini", std::to_string(count))) std::abort();
    }
  }
  std::vector<std::string> order;  // the installed packages, the first installed first
};

Installed& Game() {
  static Installed game;
  return game;
}

// range(0) packages installed; times the install of one more, its removal, and
// "owner" of the shared key.
void BM_SharedKey(benchmark::State& state) {
  Installed& game = Game();
  game.GrowTo(static_cast<std::size_t>(state.range(0)));
  QuietHost host;
  double install = 0, removal = 0, owner = 0, floor = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!game.Install("Probe.ini", "probe")) state.SkipWithError("install failed");
    const auto t1 = std::chrono::steady_clock::now();
    const auto owners =
        OwnersOf(RecordIndex::Load(game.cycle->Game()).Summaries(),
                 "coalesced.ini:mk9game.ini:Shared:Key");
    if (owners.size() != 1 || !owners[0].starts_with("Probe.ini\t")) {
      state.SkipWithError("wrong owner");
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (UninstallPackage(*game.cycle, host, game.Installed_("Probe.ini"),
                         RemovalScope::Everything) != ActionOutcome::Done) {
      state.SkipWithError("removal failed");
    }
    const auto t3 = std::chrono::steady_clock::now();
    bench::ZlibBaseline(game.container, game.plain.size());
    const auto t4 = std::chrono::steady_clock::now();
    fs::remove(game.Pending("Probe.ini"));
    state.SetIterationTime(bench::Seconds(t1 - t0));
    install += bench::Seconds(t1 - t0);
    owner += bench::Seconds(t2 - t1);
    removal += bench::Seconds(t3 - t2);
    floor += bench::Seconds(t4 - t3);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["install_ms"] = 1000 * install / n;
  state.counters["ratio"] = install / floor;
  state.counters["removal_ms"] = 1000 * removal / n;
  state.counters["owner_ms"] = 1000 * owner / n;
}

// range(0) packages installed; times the removal of the one installed first, which
// takes the bottom layer out from under all the others, and installs it again on top
// (not timed).
void BM_RemoveTheFirst(benchmark::State& state) {
  Installed& game = Game();
  game.GrowTo(static_cast<std::size_t>(state.range(0)));
  QuietHost host;
  for (auto _ : state) {
    const std::string name = game.order.front();
    const auto t0 = std::chrono::steady_clock::now();
    if (UninstallPackage(*game.cycle, host, game.Installed_(name), RemovalScope::Everything) !=
        ActionOutcome::Done) {
      state.SkipWithError("removal failed");
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(bench::Seconds(t1 - t0));
    fs::remove(game.Pending(name));
    game.order.erase(game.order.begin());
    if (!game.Install(name, name)) state.SkipWithError("install failed");
  }
}

// In order of size, since the installed packages grow from one to the next.
#define ORVANE_AT(n)                  \
  BENCHMARK(BM_SharedKey)             \
      ->ArgNames({"installed"})       \
      ->Arg(n)                        \
      ->Unit(benchmark::kMillisecond) \
      ->UseManualTime();              \
  BENCHMARK(BM_RemoveTheFirst)        \
      ->ArgNames({"installed"})       \
      ->Arg(n)                        \
      ->Iterations(3)                 \
      ->Unit(benchmark::kMillisecond) \
      ->UseManualTime()

ORVANE_AT(1);
ORVANE_AT(10);
ORVANE_AT(100);
ORVANE_AT(1000);

}  // namespace
