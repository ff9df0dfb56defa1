// Folders of the tool's own swapped for links to a folder outside the game, before and
// during an install, a removal and an add, and swapped back and forth while a large
// install runs: whatever the action does then, nothing outside the game folder
// changes, and a link met before the action starts is refused by name.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../platform/link_maker.h"
#include "adding/add_package.h"
#include "install/install_package.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "removal/uninstall_package.h"
#include "support/environment.h"
#include "support/game_builder.h"
#include "transaction/transaction.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSwapPackage =
    "[Description]\r\nline1=Swapped folders\r\n"
    "[Files]\r\nline1=old.pkg\r\nline2=sub\\new.bin\r\n"
    "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n";

enum class Act { Install, Remove, Add };

const char* ActName(Act act) {
  return act == Act::Install ? "install" : act == Act::Remove ? "removal" : "add";
}

// What an action came to.
struct Result {
  bool done = false;
  bool refusedLink = false;  // an Error or a message said a link was refused
  std::string told;
};

// A game with the package pending (installed for a removal; in a download folder
// outside the game for an add), and a canary folder outside that the links name.
struct SwapGame {
  explicit SwapGame(Act act) : act(act) {
    game.WithSampleArchives()
        .WithAsset("old.pkg", "the game's old")
        .WithAsset("sub/keep.bin", "kept");
    if (act == Act::Add) {
      WriteBytes(download.path() / "Swap.ini", kSwapPackage);
      WriteBytes(download.path() / "old.pkg", "the package's old");
      WriteBytes(download.path() / "sub" / "new.bin", "new");
      return;
    }
    game.WithPendingFile("old.pkg", "the package's old")
        .WithPendingFile("sub/new.bin", "new")
        .WithPackage("Swap.ini", kSwapPackage);
    if (act == Act::Remove) {
      RecordingHost quiet;
      EXPECT_EQ(InstallPackage(cycle, quiet, game.Pending() / "Swap.ini"), ActionOutcome::Done);
    }
  }

  Result Run() {
    Result result;
    RecordingHost host;
    try {
      switch (act) {
        case Act::Install:
          result.done =
              InstallPackage(cycle, host, game.Pending() / "Swap.ini") == ActionOutcome::Done;
          break;
        case Act::Remove:
          result.done = UninstallPackage(cycle, host, game.Installed() / "Swap.ini",
                                         RemovalScope::Everything) == ActionOutcome::Done;
          break;
        case Act::Add:
          AddPackage(game.Game(), host, download.path());
          result.done = true;
          break;
      }
    } catch (const Error& e) {
      result.told = e.what();
    }
    for (const auto& m : host.said) result.told += "\n" + m.text;
    result.refusedLink = result.told.find("is a link") != std::string::npos;
    if (result.refusedLink) result.done = false;
    return result;
  }

  enum class Swapped { Yes, NoFolderAbove, NoLinks };

  // folder (relative to the game, "/" between names) becomes a link to a copy of what
  // it held in the canary; the real folder stays in the game under another name.
  Swapped Swap(const std::string& folder) {
    const fs::path real = game.Root() / fs::path(folder);
    if (!fs::is_directory(fs::symlink_status(real.parent_path()))) return Swapped::NoFolderAbove;
    const fs::path copy = canary.path() / std::to_string(++swaps);
    std::error_code ec;
    fs::create_directories(copy);
    if (fs::is_directory(fs::symlink_status(real, ec))) {
      fs::copy(real, copy, fs::copy_options::recursive, ec);
      fs::rename(real, fs::path(real) += "-real", ec);
      if (ec) return Swapped::NoLinks;
    }
    WriteBytes(copy / "canary.txt", "outside the game");
    canaryBefore = SnapshotFolder(canary.path());
    return links.Make(copy, real, /*folder=*/true) ? Swapped::Yes : Swapped::NoLinks;
  }

  void ExpectCanaryWhole(const std::string& where) const {
    EXPECT_EQ(SnapshotFolder(canary.path()), canaryBefore) << where << ": the canary changed";
  }

  Act act;
  TempDir canary;
  TempDir download;
  GameBuilder game;
  ArchiveCycle cycle{game.Game()};
  FolderSnapshot canaryBefore;
  int swaps = 0;
  Links links;  // goes first, before the folders it lies in
};

struct SwapCase {
  Act act;
  const char* folder;
};

// Each folder matters to that action: it reads, writes or moves something there.
const SwapCase kSwaps[] = {
    {Act::Install, "dlc/backup"},         {Act::Install, "dlc/.orvane/staging"},
    {Act::Install, "dlc/toinstall"},      {Act::Install, "dlc/toinstall/sub"},
    {Act::Install, "dlc/installed"},      {Act::Remove, "dlc/backup"},
    {Act::Remove, "dlc/backup/Swap.ini"}, {Act::Remove, "dlc/.orvane/staging"},
    {Act::Remove, "dlc/installed"},       {Act::Remove, "dlc/toinstall"},
    {Act::Add, "dlc/toinstall"},          {Act::Add, "dlc/toinstall/sub"},
};

// Mid-action the folders each action works in most: backup, staging and pending.
const SwapCase kSwapsDuring[] = {
    {Act::Install, "dlc/backup"},          {Act::Install, "dlc/backup/Swap.ini"},
    {Act::Install, "dlc/.orvane/staging"}, {Act::Install, "dlc/toinstall/sub"},
    {Act::Remove, "dlc/backup/Swap.ini"},  {Act::Remove, "dlc/.orvane/staging"},
    {Act::Remove, "dlc/toinstall"},        {Act::Add, "dlc/toinstall"},
    {Act::Add, "dlc/toinstall/sub"},
};

std::string Where(const SwapCase& c) { return std::string(ActName(c.act)) + ", " + c.folder; }

TEST(LinkSwap, AFolderSwappedBeforeTheActionIsRefusedByName) {
  int made = 0;
  for (const SwapCase& c : kSwaps) {
    SCOPED_TRACE(Where(c));
    SwapGame g(c.act);
    if (g.Swap(c.folder) != SwapGame::Swapped::Yes) continue;
    ++made;
    const Result result = g.Run();
    EXPECT_TRUE(result.refusedLink) << result.told;
    const std::string name = fs::path(c.folder).filename().string();
    EXPECT_NE(result.told.find(name), std::string::npos) << result.told;
    g.ExpectCanaryWhole(Where(c));
  }
  if (made == 0) GTEST_SKIP() << "this system makes no folder links that it shows as links";
}

struct Swapper {
  SwapGame* game;
  const char* folder;
  SwapGame::Swapped swapped = SwapGame::Swapped::NoLinks;
};

// At each disk-changing call of the action in turn, the folder is swapped for a link
// there; the action goes on or stops, and reaches nothing outside.
TEST(LinkSwap, AFolderSwappedDuringTheActionLeadsNowhereOutside) {
  int made = 0;
  for (const SwapCase& c : kSwapsDuring) {
    SCOPED_TRACE(Where(c));
    int refused = 0;
    for (std::uint64_t call = 1;; ++call) {
      if (!FaultPointSampled(call)) continue;
      SwapGame g(c.act);
      Swapper swapper{&g, c.folder};
      fault::CallAt(
          call,
          [](void* context) {
            auto* s = static_cast<Swapper*>(context);
            s->swapped = s->game->Swap(s->folder);
          },
          &swapper);
      const Result result = g.Run();
      const bool reached = fault::Calls() >= call;
      fault::Disarm();
      if (!reached) {
        EXPECT_TRUE(result.done) << result.told;  // no swap: the plain action
        break;
      }
      if (swapper.swapped == SwapGame::Swapped::NoLinks) break;
      g.ExpectCanaryWhole(Where(c) + ", swapped at call " + std::to_string(call));
      if (swapper.swapped == SwapGame::Swapped::NoFolderAbove) continue;  // nothing to swap yet
      ++made;
      if (result.refusedLink) ++refused;
      ASSERT_LT(call, 2000u) << "the action never ends";
    }
    // A sample of the calls may miss the few where a swap is met.
    if (made > 0 && FaultSampleNote().empty()) {
      EXPECT_GT(refused, 0) << "no swap was ever met";
    }
  }
  if (made == 0) GTEST_SKIP() << "this system makes no folder links that it shows as links";
}

// A removal stopped at each disk-changing call as a crash would, then a folder its
// journal names swapped for a link before the recovery: the recovery completes, or
// refuses, and reaches nothing outside.
TEST(LinkSwap, TheRecoveryOfAnInterruptedRemovalFollowsNoLink) {
  const char* folders[] = {"dlc/backup/Swap.ini", "dlc/.orvane/staging", "dlc/toinstall/sub"};
  int made = 0;
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    for (std::uint64_t call = 1;; ++call) {
      if (!FaultPointSampled(call)) continue;
      SwapGame g(Act::Remove);
      fault::Arm(fault::Mode::Crash, call);
      bool crashed = false;
      try {
        static_cast<void>(g.Run());
      } catch (const fault::Crash&) {
        crashed = true;
      }
      fault::Disarm();
      if (!crashed) break;
      const SwapGame::Swapped swapped = g.Swap(folder);
      if (swapped == SwapGame::Swapped::NoLinks) break;
      if (swapped == SwapGame::Swapped::Yes) ++made;
      try {
        static_cast<void>(RecoverInterrupted(g.game.Game()));
      } catch (const Error&) {
        // Refused: the journal stays for a recovery once the link is gone.
      }
      g.ExpectCanaryWhole(std::string(folder) + ", crash at call " + std::to_string(call));
      ASSERT_LT(call, 2000u) << "the removal never ends";
    }
  }
  if (made == 0) GTEST_SKIP() << "this system makes no folder links that it shows as links";
}

// A thread swaps the backup folder for a link and back, over and over, while a large
// install keeps the game's originals there, one file after another. Under Windows
// the folders the install works in are held open, so the swap mostly fails; natively
// the install meets the link or a missing folder and stops, or misses the swap and
// completes. Either way the canary, a copy of the backup folder, is never written.
TEST(LinkSwap, AFolderSwappedToAndFroWhileALargeInstallRuns) {
  if (Links::UnderWine()) {
    // Wine's rename of a link to a folder moves the folder it names, and the host's
    // rename ignores the folders Wine holds open: neither is the swap Windows sees.
    GTEST_SKIP() << "Wine cannot move a link itself";
  }
  std::string package = "[Description]\r\nline1=Many files\r\n[Files]\r\n";
  SwapGame g(Act::Install);
  constexpr int kFiles = 150;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "many/file" + std::to_string(i) + ".bin";
    package += "line" + std::to_string(i) + "=" + name + "\r\n";
    g.game.WithAsset(name, "the game's " + std::to_string(i));
    g.game.WithPendingFile(name, std::string(4096, static_cast<char>('a' + i % 26)));
  }
  g.game.WithPackage("Many.ini", package);
  const fs::path backup = g.game.Root() / "dlc" / "backup";
  WriteBytes(backup / "Other.ini" / "kept.bin", "kept by another package");
  const fs::path aside = g.game.Root() / "dlc" / "backup-real";
  const fs::path link = g.game.Root() / "dlc" / "backup-link";
  const fs::path copy = g.canary.path() / "backup";
  fs::copy(backup, copy, fs::copy_options::recursive);
  if (!g.links.Make(copy, link, /*folder=*/true)) GTEST_SKIP() << "no folder links here";
  g.canaryBefore = SnapshotFolder(g.canary.path());

  std::atomic<bool> installing{true};
  int swapped = 0;
  std::thread swapper([&] {
    std::error_code ec;
    for (int round = 0; round < 20000 && installing; ++round) {
      fs::rename(backup, aside, ec);
      if (ec) continue;
      fs::rename(link, backup, ec);
      if (!ec) {
        ++swapped;
        for (int i = 0; i < 200; ++i) std::this_thread::yield();  // the link stays a while
        fs::rename(backup, link, ec);
      }
      fs::rename(aside, backup, ec);
    }
  });
  RecordingHost host;
  bool done = false;
  try {
    done = InstallPackage(g.cycle, host, g.game.Pending() / "Many.ini") == ActionOutcome::Done;
  } catch (const Error& e) {
    std::fprintf(stderr, "note: the install stopped: %s\n", e.what());
  }
  installing = false;
  swapper.join();
  // Whatever order the swap stopped in, the link goes back to its own name.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(link, ec))) fs::rename(backup, link, ec);
  if (!fs::exists(fs::symlink_status(backup, ec))) fs::rename(aside, backup, ec);
  g.ExpectCanaryWhole("the race");
  std::fprintf(stderr, "note: the install %s; the link was in place %d times\n",
               done ? "completed" : "stopped", swapped);
}

}  // namespace
}  // namespace orvane::test
