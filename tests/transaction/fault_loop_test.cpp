// The install, the removal, the restore of the originals and the sorter's save,
// stopped at each disk-changing call as a crash would, or with that call failing:
// every game file is whole, old or new, none missing and none stray; a failure is
// reported, never success; and recovery followed by the action reaches exactly the
// state of a clean run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/text.h"
#include "install/install_package.h"
#include "patching/start_pause_seam.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "profile/profile.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "sorter/character_list.h"
#include "support/environment.h"
#include "support/game_builder.h"
#include "transaction/transaction.h"
#include "originals/verify.h"
#include "upkeep/reapply.h"
#include "upkeep/restore_originals.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// A package with every kind of line: an in-place [Patch] and one to a new name,
// [Files] over an asset of the game and a new one, set, append, anchored lines,
// "CreateSection", "AddID" and two languages.
constexpr std::string_view kPackage =
    "[Description]\r\nline1=Every kind of line\r\n"
    "[Patch]\r\nline1=arena.pkg|arena.pkg|1\r\nline2=base.pkg|fresh.pkg\r\n"
    "[Files]\r\nline1=old.pkg\r\nline2=sub\\new.bin\r\n"
    "[ini]\r\n"
    "line1=mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
    "line2=DefaultEngine.ini|Core.System|Paths|..\\DLC\\Content|0\r\n"
    "line3=mk9game.ini|Player.NewSection|Key1|V1|0\r\n"
    "CreateSection=Player.Costumes|Player.NewSection\r\n"
    "AddID=Char_Gamma\r\n"
    "[eng]\r\n"
    "line1=CharNames.eng|Names|Char_Gamma|Gamma|1\r\n"
    "line2=Menus.eng|Credits|Title|Credits|MainMenu|2\r\n"
    "[fra]\r\n"
    "line1=Menus.fra|MainMenu|Quit|Q fra|1\r\n"
    "line2=Menus.fra|MainMenu|Start|S fra|MainMenu|2\r\n";

// A fresh game folder with the package pending; installed when asked.
// Where the package is when a loop starts, and whether the loop checks its record.
// Removed: installed and removed again. Updated: installed, then the game's update
// changed a member of the main archive and replaced an asset the package had replaced.
enum class PackageStarts { Pending, Installed, Removed, Updated };
enum class RecordCheck { Checked, None };

struct Game {
  explicit Game(PackageStarts starts) {
    const std::string arena = std::string(4000, 'r') + "arena", base = std::string(3000, 'b');
    game.WithSampleArchives()
        .WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH)
        .WithAsset("arena.pkg", arena)
        .WithAsset("base.pkg", base)
        .WithAsset("old.pkg", "the game's old")
        .WithPendingFile("arena.pkg.diff", Patch(arena, arena + " patched"))
        .WithPendingFile("fresh.pkg.diff", Patch(base, base + " made fresh"))
        .WithPendingFile("old.pkg", "the package's old")
        .WithPendingFile("sub/new.bin", "new")
        .WithAsset("sub/keep.bin", "kept")
        .WithPackage("Every.ini", kPackage, "JPEG");
    if (starts != PackageStarts::Pending) {
      RecordingHost quiet;
      EXPECT_EQ(InstallPackage(cycle, quiet, game.Pending() / "Every.ini"), ActionOutcome::Done);
    }
    if (starts == PackageStarts::Removed) {
      RecordingHost quiet;
      EXPECT_EQ(
          UninstallPackage(cycle, quiet, game.Installed() / "Every.ini", RemovalScope::Everything),
          ActionOutcome::Done);
    }
    if (starts == PackageStarts::Updated) {
      std::vector<Member> members = SampleMembers();
      for (auto& [name, data] : members) {
        if (name == "MKInput.ini") data += "\r\nBindings=(Name=\"Block\",Command=\"Back\")";
      }
      game.WithMainArchive(members).WithAsset("old.pkg", "the game's updated old");
    }
  }
  // Every game of the loop gets the same patches: bsdiff runs once for each.
  std::string Patch(std::string_view from, std::string_view to) {
    static std::map<std::pair<std::string, std::string>, std::string> made;
    auto [it, fresh] = made.try_emplace({std::string(from), std::string(to)});
    if (fresh) {
      it->second = MakeBsdiffPatch(ORVANE_BSDIFF, scratch.path() / std::to_string(patches++),
                                   from, to);
    }
    return it->second;
  }
  // The game folder becomes a copy of other's.
  void CopyFrom(const Game& other) {
    for (const auto& entry : fs::directory_iterator(game.Root())) fs::remove_all(entry.path());
    for (const auto& entry : fs::recursive_directory_iterator(other.game.Root())) {
      const fs::path to = game.Root() / fs::relative(entry.path(), other.game.Root());
      if (entry.is_directory()) {
        fs::create_directory(to);
      } else {
        fs::copy_file(entry.path(), to);  // permissions too: the tools stay runnable
      }
    }
  }
  // Everything but the program's own state and the outside tool's work folder.
  FolderSnapshot Files() const {
    FolderSnapshot files = SnapshotFolder(game.Root());
    files.erase("dlc/tools/unpacked/");
    return files;
  }

  TempDir scratch;
  int patches = 0;
  GameBuilder game;
  ArchiveCycle cycle{game.Game()};
  RecordingHost host;
};

using Action = std::function<ActionOutcome(Game&)>;
using IsDone = std::function<bool(const Game&)>;

ActionOutcome Install(Game& g) {
  return InstallPackage(g.cycle, g.host, g.game.Pending() / "Every.ini");
}
ActionOutcome Remove(Game& g) {
  return UninstallPackage(g.cycle, g.host, g.game.Installed() / "Every.ini",
                          RemovalScope::Everything);
}
// As the window and the command line start them: the package file's line endings
// rewritten first.
ActionOutcome InstallFile(Game& g) {
  return InstallPackageFile(g.cycle, g.host, g.game.Pending() / "Every.ini");
}
ActionOutcome RemoveFile(Game& g) {
  return UninstallPackageFile(g.cycle, g.host, g.game.Installed() / "Every.ini",
                              RemovalScope::Everything);
}
bool Installed(const Game& g) { return fs::exists(g.game.Installed() / "Every.ini"); }
bool Pending(const Game& g) { return fs::exists(g.game.Pending() / "Every.ini"); }

// Each file is as it was before or as the clean run left it; files that both have
// are there. The outside tools' work files in their own folder may stand until the
// recovery clears them.
void ExpectOldOrNew(const FolderSnapshot& now, const FolderSnapshot& before,
                    const FolderSnapshot& after, const std::string& where) {
  for (const auto& [name, bytes] : now) {
    if (name.starts_with("dlc/tools/") && !before.count(name) && !after.count(name)) continue;
    // A rewrite's file beside its target, which the next start removes.
    if (name.find(".orvane-") != std::string::npos && name.ends_with(".tmp")) continue;
    const bool old = before.count(name) && before.at(name) == bytes;
    const bool neu = after.count(name) && after.at(name) == bytes;
    EXPECT_TRUE(old || neu) << where << ": " << name << " is neither old nor new (stray or torn)";
  }
  for (const auto& [name, bytes] : before) {
    if (after.count(name)) {
      EXPECT_TRUE(now.count(name)) << where << ": " << name << " is missing";
    }
  }
}

// The install record is there exactly while the package is installed, and it says
// what the game holds: the bytes of every asset and member the install placed.
void ExpectRecordAgrees(const Game& g, const std::string& where) {
  const GameFolder game = g.game.Game();
  const auto record = ReadRecord(game, "Every.ini");
  ASSERT_EQ(record.has_value(), Installed(g)) << where;
  if (!record) return;
  for (const auto& asset : record->assets) {
    const std::string bytes =
        ReadBytes(g.game.Assets() / fs::path(ReplaceAll(asset.name, "\\", "/")));
    EXPECT_EQ(Crc32(bytes), asset.crc) << where << ": " << asset.name;
  }
  for (const auto& member : record->members) {
    const fs::path archive = g.game.Root() / fs::path(ReplaceAll(member.archive, "\\", "/"));
    bool found = false;
    for (const auto& [name, data] : MembersOf(archive)) {
      if (name != member.member) continue;
      found = true;
      EXPECT_EQ(Crc32(data), member.crcAfter) << where << ": " << member.archive << ":" << name;
    }
    EXPECT_TRUE(found) << where << ": " << member.member;
  }
}

// Whether the loop stops or fails call n. Everywhere a crash stops every call in turn.
// On Windows, where each tool run costs a Wine process start and the loops would take
// minutes, the two failures take turns: every call still fails once, as I/O error or
// as full disk, and every call still crashes; each flush fails or crashes once, except
// in the loops that are about the flushes.
enum class Flushes { TakeTurns, Every };

bool Tried(fault::Mode mode, std::uint64_t n, Flushes flushes) {
#ifdef _WIN32
  const bool turns = flushes == Flushes::TakeTurns;
  if (mode == fault::Mode::FlushIoError) return !turns || n % 2 == 1;
  if (mode == fault::Mode::FlushCrash) return !turns || n % 2 == 0;
  if (mode == fault::Mode::IoError) return n % 2 == 1;
  if (mode == fault::Mode::DiskFull) return n % 2 == 0;
#else
  static_cast<void>(mode);
  static_cast<void>(n);
  static_cast<void>(flushes);
#endif
  return true;
}

std::string ModeName(fault::Mode mode) {
  switch (mode) {
    case fault::Mode::Crash:
      return "crash at call";
    case fault::Mode::IoError:
      return "I/O error at call";
    case fault::Mode::DiskFull:
      return "full disk at call";
    case fault::Mode::FlushIoError:
      return "I/O error at flush";
    case fault::Mode::FlushCrash:
      return "crash at flush";
    case fault::Mode::Off:
      break;
  }
  return "no fault";
}

void RunLoop(fault::Mode mode, PackageStarts starts, const Action& action, const IsDone& done,
             RecordCheck record = RecordCheck::Checked, Flushes flushes = Flushes::TakeTurns) {
  const bool checkRecord = record == RecordCheck::Checked;
  // Each point begins from a copy of the start: the tools run once for it.
  const Game start(starts);
  Game clean(PackageStarts::Pending);
  clean.CopyFrom(start);
  const FolderSnapshot before = clean.Files();
  ASSERT_EQ(action(clean), ActionOutcome::Done);
  const FolderSnapshot after = clean.Files();
  const auto cleanRecordPath = RecordPath(clean.game.Game(), "Every.ini");
  const std::string cleanRecord =
      fs::exists(*cleanRecordPath) ? ReadBytes(*cleanRecordPath) : std::string();
  ASSERT_NE(before, after);
  {
    for (std::uint64_t n = 1;; ++n) {
      ASSERT_LT(n, 2000u) << "no point of the sample ends the loop" << FaultSampleNote();
      if (!Tried(mode, n, flushes) || !FaultPointSampled(n)) continue;
      const std::string where = ModeName(mode) + " at " + std::to_string(n) + FaultSampleNote();
      Game g(PackageStarts::Pending);
      g.CopyFrom(start);
      ASSERT_EQ(g.Files(), before) << where;
      fault::Arm(mode, n);
      bool stopped = false;
      bool reported = false;
      ActionOutcome outcome = ActionOutcome::Halted;
      try {
        outcome = action(g);
      } catch (const fault::Crash&) {
        stopped = true;
      } catch (const Error&) {
        reported = true;
      }
      const std::uint64_t calls = fault::Calls();
      fault::Disarm();
      if (!stopped && !reported && n > calls) {
        EXPECT_EQ(outcome, ActionOutcome::Done) << where;
        break;  // every call has had its turn
      }
      ExpectOldOrNew(g.Files(), before, after, where);
      if (!stopped) {
        bool warned = false;
        for (const auto& m : g.host.said) warned = warned || m.icon == Icon::Warning;
        EXPECT_TRUE(reported || warned) << where << ": the failure was not reported";
      }
      // The next action recovers first; the action then runs unless recovery finished it.
      g.host = RecordingHost();
      static_cast<void>(RecoverInterrupted(g.game.Game()));
      if (checkRecord) ExpectRecordAgrees(g, where);
      if (!done(g)) {
        EXPECT_EQ(action(g), ActionOutcome::Done) << where;
      }
      EXPECT_EQ(g.Files(), after) << where;
      if (checkRecord) {
        ExpectRecordAgrees(g, where + ", then again");
        const auto record = RecordPath(g.game.Game(), "Every.ini");
        EXPECT_EQ(fs::exists(*record) ? ReadBytes(*record) : "", cleanRecord) << where;
      }
      ASSERT_LT(n, 400u) << where;
    }
  }
}

// One test per kind of fault, so that the loops run side by side. The tools' start
// pause would be most of their time.
class FaultLoop : public ::testing::TestWithParam<fault::Mode> {
 protected:
  ~FaultLoop() override { fault::Disarm(); }
  seam::ShortStartPause pause_{std::chrono::milliseconds(0)};
};

bool AtFlushes(fault::Mode mode) {
  return mode == fault::Mode::FlushIoError || mode == fault::Mode::FlushCrash;
}

// At the flushes the actions run as the front ends start them, rewriting the package
// file first: the rewrite adds one call, which the other modes try without it, and a
// flush, where a kill leaves the new text beside the package file.
TEST_P(FaultLoop, Install) {
  const fault::Mode mode = GetParam();
  RunLoop(mode, PackageStarts::Pending, AtFlushes(mode) ? InstallFile : Install, Installed,
          RecordCheck::Checked, Flushes::Every);
}

TEST_P(FaultLoop, Removal) {
  const fault::Mode mode = GetParam();
  RunLoop(mode, PackageStarts::Installed, AtFlushes(mode) ? RemoveFile : Remove, Pending,
          RecordCheck::Checked, Flushes::Every);
}

// Run again after any stop, it finds nothing left to do.
TEST_P(FaultLoop, RestoreOriginals) {
  RunLoop(GetParam(), PackageStarts::Installed,
          [](Game& g) { return RestoreOriginals(g.cycle, g.host); },
          [](const Game&) { return false; });
}

TEST_P(FaultLoop, Reapply) {
  RunLoop(GetParam(), PackageStarts::Updated,
          [](Game& g) { return ReapplyPackages(g.cycle, g.host); },
          [](const Game& g) { return CheckGameFiles(g.game.Game()).AllAsInstalled(); },
          // Until it is re-applied, the update has left the record behind the game.
          RecordCheck::None);
}

TEST_P(FaultLoop, SorterSave) {
  auto save = [](Game& g) {
    CharacterList list;
    list.Load(g.cycle);
    for (std::size_t i = 0; i < list.Items().size(); ++i) {
      if (ItemName(list.Items()[i]) == "Char_Beta") {
        EXPECT_EQ(list.Edit(i, "7", g.host), EditResult::Changed);
        break;
      }
    }
    return list.Save(g.cycle, g.host);
  };
  auto saved = [](const Game& g) -> bool {
    return orvane::ReadIniSectionIn(
               test::MembersOf(g.game.MainArchive())[1].second,
               "Player.DownloadContentID")
               .find("Char_Beta=7") != std::string::npos;
  };
  RunLoop(GetParam(), PackageStarts::Pending, save, saved, RecordCheck::None);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultLoop,
                         ::testing::Values(fault::Mode::Crash, fault::Mode::IoError,
                                           fault::Mode::DiskFull, fault::Mode::FlushIoError,
                                           fault::Mode::FlushCrash),
                         [](const auto& info) {
                           switch (info.param) {
                             case fault::Mode::Crash:
                               return std::string("Crash");
                             case fault::Mode::IoError:
                               return std::string("IoError");
                             case fault::Mode::DiskFull:
                               return std::string("DiskFull");
                             case fault::Mode::FlushIoError:
                               return std::string("FlushIoError");
                             default:
                               return std::string("FlushCrash");
                           }
                         });

}  // namespace
}  // namespace orvane::test

namespace orvane::test {
namespace {

// The game files that a plan's steps name.
std::set<std::string> NamedIn(const std::vector<StepRecord>& plan) {
  std::set<std::string> names;
  for (const auto& step : plan) {
    for (const auto& name : {step.path, step.to}) {
      if (!name.empty()) names.insert(ReplaceAll(name, "\\", "/"));
    }
  }
  return names;
}

// Every file that the action changes, creates or deletes is named by its plan, and the
// plan changes nothing.
TEST(Plan, NamesEveryFileTheActionChanges) {
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "install");
    Game g(removal ? PackageStarts::Installed : PackageStarts::Pending);
    const FolderSnapshot before = g.Files();
    const Path package = removal ? g.game.Installed() / "Every.ini" : g.game.Pending() / "Every.ini";
    const auto plan = removal ? PlanUninstall(g.cycle, g.host, package, RemovalScope::Everything)
                              : PlanInstall(g.cycle, g.host, package);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(g.Files(), before);
    ASSERT_EQ(removal ? Remove(g) : Install(g), ActionOutcome::Done);
    const FolderSnapshot after = g.Files();
    const std::set<std::string> named = NamedIn(*plan);
    std::set<std::string> changed;
    for (const auto& [name, bytes] : before) {
      if (!after.count(name) || after.at(name) != bytes) changed.insert(name);
    }
    for (const auto& [name, bytes] : after) {
      if (!before.count(name)) changed.insert(name);
    }
    for (const auto& name : changed) {
      if (name.ends_with("/")) continue;  // folders come and go with their files
      EXPECT_TRUE(named.count(name)) << name << " changed but the plan does not name it:\n"
                                     << DescribeSteps(*plan);
    }
  }
}

}  // namespace
}  // namespace orvane::test

namespace orvane::test {
namespace {

// Puts in the game folder what a power cut at this moment leaves of it, by the model of
// the fault seam, and stops the recording.
void CutPower(const fs::path& root) {
  const std::vector<fault::DurableEntry> state = fault::PowerCutState();
  fault::StopRecording();
  std::map<std::string, fs::perms> perms;  // the tools must stay runnable
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) perms[entry.path().generic_string()] = entry.status().permissions();
  }
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  for (const auto& e : state) {
    const fs::path path = root / PathFromBytes(e.name);
    if (e.folder) {
      fs::create_directories(path);
      continue;
    }
    WriteBytes(path, e.bytes);
    if (const auto it = perms.find(path.generic_string()); it != perms.end()) {
      fs::permissions(path, it->second);
    }
  }
}

// The figures of a power loop: cuts tried, and those that left the game recovered.
struct PowerFigures {
  int points = 0;
  int recovered = 0;
};

// The power goes at each disk-changing call of the action in turn, and once after it
// ended: each game file is old or new, the next start recovers to the clean result (the
// action run again where recovery did not finish it), and a finished action stays done.
PowerFigures RunPowerLoop(PackageStarts starts, const Action& action, const IsDone& done) {
  PowerFigures figures;
  const Game start(starts);  // each point begins from a copy: the tools run once for it
  Game clean(PackageStarts::Pending);
  clean.CopyFrom(start);
  const FolderSnapshot before = clean.Files();
  EXPECT_EQ(action(clean), ActionOutcome::Done);
  const FolderSnapshot after = clean.Files();
  for (std::uint64_t n = 1;; ++n) {
    if (!FaultPointSampled(n)) continue;
    const std::string where = "power cut at call " + std::to_string(n) + FaultSampleNote();
    Game g(PackageStarts::Pending);
    g.CopyFrom(start);
    fault::RecordDurability(g.game.Root());
    fault::Arm(fault::Mode::Crash, n);
    bool stopped = false;
    ActionOutcome outcome = ActionOutcome::Halted;
    try {
      outcome = action(g);
    } catch (const fault::Crash&) {
      stopped = true;
    }
    const std::uint64_t calls = fault::Calls();
    fault::Disarm();
    const bool finished = !stopped && n > calls;
    CutPower(g.game.Root());
    ++figures.points;
    const std::string at = finished ? "power cut after the finished action" : where;
    if (finished) {
      EXPECT_EQ(outcome, ActionOutcome::Done) << at;
      EXPECT_EQ(g.Files(), after) << at << ": what was reported done is lost";
    } else {
      ExpectOldOrNew(g.Files(), before, after, at);
    }
    const auto told = RecoverInterrupted(g.game.Game());
    // A finished action is nothing to recover.
    if (finished) {
      EXPECT_TRUE(told.empty()) << at << ": " << (told.empty() ? "" : told[0]);
    }
    ExpectRecordAgrees(g, at);
    if (!done(g)) {
      EXPECT_EQ(action(g), ActionOutcome::Done) << at;
    }
    EXPECT_EQ(g.Files(), after) << at;
    if (g.Files() == after) ++figures.recovered;
    if (finished) break;
    if (n >= 400) {
      ADD_FAILURE() << "the action never ends";
      break;
    }
  }
  return figures;
}

class PowerLoss : public ::testing::Test {
 protected:
  ~PowerLoss() override {
    fault::Disarm();
    fault::StopRecording();
  }
  void Report(const PowerFigures& f) {
    std::printf("power cuts: %d points, %d recovered to the clean result\n", f.points,
                f.recovered);
    EXPECT_EQ(f.points, f.recovered);
  }
  seam::ShortStartPause pause_{std::chrono::milliseconds(0)};
};

TEST_F(PowerLoss, Install) { Report(RunPowerLoop(PackageStarts::Pending, Install, Installed)); }

TEST_F(PowerLoss, Removal) { Report(RunPowerLoop(PackageStarts::Installed, Remove, Pending)); }

// Installed, removed and installed again: the second install meets what the first left.
TEST_F(PowerLoss, Reinstall) {
  auto reinstall = [](Game& g) { return Install(g); };
  Report(RunPowerLoop(PackageStarts::Removed, reinstall, Installed));
}

}  // namespace
}  // namespace orvane::test
