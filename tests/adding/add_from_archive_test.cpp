/*
 * Tests adding packages straight from a downloaded archive. Each test builds an archive in a
 * temporary folder from the entries of PackEntries, adds it to a freshly built game folder and
 * compares folder snapshots, returned names, messages or log entries. The same package added from
 * an unpacked folder serves as the yardstick for zip, 7z and RAR. Refusals and injected disk
 * errors are checked the other way round: the game folder's snapshot must equal the one taken
 * before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "adding/add_package.h"
#include "base/text.h"
#include "platform/error.h"
#include "platform/fault.h"
#include "support/download_builder.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"
#include "transaction/action_log.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::DownloadEntry;
using test::DownloadFormat;
using Kind = DownloadEntry::Kind;
using Names = std::vector<std::string>;

// The [Patch] line names fighters\new.pak, but what the download carries for it is
// fighters\new.pak.diff. With the two [Files] lines, the preview and the package file itself, an
// add therefore copies five files.
const std::string kArchivedPackage =
    "[Patch]\r\nline1=fighters\\base.pak|fighters\\new.pak\r\n"
    "[Files]\r\nline1=fighters\\pack.pak\r\nline2=readme.txt\r\n"
    "[Description]\r\nline1=A pack\r\n";

// The package as a player downloads it: in a folder of the archive's own folder, with a
// settings file that is an ini file but no package.
std::vector<DownloadEntry> PackEntries(const std::string& folder = "Pack v1.2/Pack/") {
  // The order matters: RefusedArchivesWriteNothing drops readme.txt by its position, index 3.
  // FIGHTERS and fighters differ in case on purpose, and settings.ini must not be taken for a
  // second package.
  return {
      {folder + "Pack.ini", kArchivedPackage},
      {folder + "Pack.ini.jpg", "\xFF\xD8 picture"},
      {folder + "FIGHTERS/pack.pak", "shipped asset"},
      {folder + "readme.txt", "read me"},
      {folder + "fighters/new.pak.diff", "a patch"},
      {folder + "settings.ini", "[Display]\r\nwidth=640\r\n"},
  };
}

// Returns the refusal's text, or "(added)" when nothing was thrown, so that a missing refusal
// shows up in the failed comparison. An empty list of packages goes through AddPackage, which has
// to find the one package itself; otherwise the named ones are asked for. The host is a local one,
// so what it is told is not checked by the callers.
std::string AddError(const GameFolder& game, const Path& archive,
                     const std::vector<std::string>& packages = {}) {
  test::RecordingHost host;
  try {
    if (packages.empty()) {
      AddPackage(game, host, archive);
    } else {
      AddPackagesFromArchive(game, host, archive, packages);
    }
  } catch (const Error& e) {
    return e.what();
  }
  return "(added)";
}

// From a zip, a 7z or a RAR the pending folder gets what the same package gets from its folder.
TEST(AddFromArchive, AZipA7zOrARarAddsAsTheFolderWould) {
  test::RecordingHost host;
  test::GameBuilder fromFolder;
  test::TempDir download;
  // One folder "fighters" (the archive's names are matched without regard to case).
  for (const DownloadEntry& e : PackEntries("")) {
    test::WriteBytes(download.path() / ReplaceAll(e.name, "FIGHTERS", "fighters"), e.bytes);
  }
  AddPackage(fromFolder.Game(), host, download.path() / "Pack.ini");
  // The yardstick for the three archives: the pending folder after adding the unpacked package.
  const auto wanted = test::SnapshotFolder(fromFolder.Pending());

  for (const char* name : {"Pack v1.2.zip", "Pack v1.2.7z", "Pack v1.2.rar"}) {
    SCOPED_TRACE(name);
    test::GameBuilder game;
    const Path archive = download.path() / name;
    // "Pack v1.2" is nine characters long, so what is left is the extension with its dot, such as
    // ".zip". Searching for the first dot would stop inside "1.2".
    const std::string_view kind = std::string_view(name).substr(9);
    if (kind == ".rar") {
      test::WriteBytes(archive, test::StoredRar(PackEntries()));
    } else {
      test::WriteDownload(archive, kind == ".7z" ? DownloadFormat::SevenZip : DownloadFormat::Zip,
                          PackEntries());
    }
    EXPECT_TRUE(IsArchiveToAdd(archive));
    // settings.ini is in the archive too and must not be listed.
    EXPECT_EQ(PackagesInArchive(archive), (Names{"Pack v1.2/Pack/Pack.ini"}));
    const AddedPackage added = AddPackage(game.Game(), host, archive);
    EXPECT_EQ(added.packageName, "Pack.ini");
    // The names are relative to the package's folder, without "Pack v1.2/Pack/", and are spelled
    // as the package file writes them: fighters, not the archive's FIGHTERS.
    EXPECT_EQ(added.copied, (Names{"Pack.ini.jpg", "fighters\\pack.pak", "readme.txt",
                                   "fighters\\new.pak.diff", "Pack.ini"}));
    EXPECT_EQ(test::SnapshotFolder(game.Pending()), wanted);
    for (const char* file : {"Pack.ini", "fighters/pack.pak", "fighters/new.pak.diff"}) {
      EXPECT_EQ(test::ReadBytes(game.Pending() / file), test::ReadBytes(download.path() / file));
    }
  }
}

// With two packages in one archive, AddPackage refuses and lists them, and AddPackagesFromArchive
// adds just those asked for. The readme.txt they share has the same bytes in both, which is what
// lets them be added together.
TEST(AddFromArchive, SeveralPackagesAreChosenByName) {
  test::RecordingHost host;
  test::TempDir download;
  std::vector<DownloadEntry> entries = PackEntries("Pack/");
  entries.push_back({"Extra/Extra.ini", "[Files]\r\nline1=readme.txt\r\n"});
  entries.push_back({"Extra/readme.txt", "read me"});  // the same bytes as Pack's
  const Path archive = download.path() / "bundle.zip";
  test::WriteDownload(archive, DownloadFormat::Zip, entries);
  EXPECT_EQ(PackagesInArchive(archive), (Names{"Pack/Pack.ini", "Extra/Extra.ini"}));

  test::GameBuilder game;
  const auto before = test::SnapshotFolder(game.Root());
  const std::string several = AddError(game.Game(), archive);
  EXPECT_NE(several.find("holds several packages"), std::string::npos) << several;
  EXPECT_NE(several.find("Extra/Extra.ini"), std::string::npos) << several;
  // A name that the archive does not hold is refused as well, instead of being skipped.
  EXPECT_NE(AddError(game.Game(), archive, {"Other/Other.ini"}).find("holds no package"),
            std::string::npos);
  EXPECT_EQ(test::SnapshotFolder(game.Root()), before);

  // The requested name matches without regard to case, while the result keeps the archive's
  // spelling, Extra.ini.
  auto added = AddPackagesFromArchive(game.Game(), host, archive, {"extra/EXTRA.ini"});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].copied, (Names{"readme.txt", "Extra.ini"}));
  EXPECT_FALSE(fs::exists(game.Pending() / "Pack.ini"));

  // A second, untouched game folder, so that the first add does not leave Extra.ini and readme.txt
  // waiting here.
  test::GameBuilder both;
  added = AddPackagesFromArchive(both.Game(), host, archive, {"Pack/Pack.ini", "Extra/Extra.ini"});
  ASSERT_EQ(added.size(), 2u);
  EXPECT_TRUE(fs::exists(both.Pending() / "Pack.ini"));
  EXPECT_TRUE(fs::exists(both.Pending() / "Extra.ini"));
  EXPECT_EQ(test::ReadBytes(both.Pending() / "readme.txt"), "read me");

  // The log: the refusals under the archive's name, then an entry for each package added.
  std::vector<std::string> logged;
  for (const auto& entry : ReadActionLog(game.Game())) {
    logged.push_back(entry.action + " " + entry.package + " " + entry.outcome + " " +
                      std::to_string(entry.changes.size()));
  }
  for (const auto& entry : ReadActionLog(both.Game())) {
    logged.push_back(entry.action + " " + entry.package + " " + entry.outcome + " " +
                      std::to_string(entry.changes.size()));
  }
  // Each text is action, package, outcome and number of changes. The first game gives two refusals
  // with no changes, then Extra.ini with 2 (readme.txt and itself). The second gives Pack.ini with
  // 5 and Extra.ini with 2: the shared readme.txt counts for both packages.
  EXPECT_EQ(logged, (Names{"adding bundle.zip failed 0", "adding bundle.zip failed 0",
                            "adding Extra.ini done 2", "adding Pack.ini done 5",
                            "adding Extra.ini done 2"}));
  // This host took part in the successful adds alone, since AddError uses its own; they must not
  // show a message.
  EXPECT_TRUE(host.said.empty());
}

// Every refusal comes before anything is written; the archive's own first.
TEST(AddFromArchive, RefusedArchivesWriteNothing) {
  // One refusal: the entries added to the usual package, a part of the message expected, and a
  // password if the archive is to be encrypted.
  struct Case {
    const char* what;
    std::vector<DownloadEntry> extra;
    const char* said;
    std::string password = "";
  };
  // Names that lead out, links and devices are refused although the package does not name them.
  // The bomb is 40 MiB of zeros (40 << 20 bytes), which packs down to a tiny part of that. The
  // last case has two packages whose readme.txt differ, unlike the equal ones in
  // SeveralPackagesAreChosenByName.
  const std::vector<Case> cases = {
      {"a name leading out", {{"../evil.dll", "x"}}, "leads out"},
      {"an absolute name", {{"/tmp/evil.dll", "x"}}, "absolute name"},
      {"a drive letter", {{"C:/evil.dll", "x"}}, "names a drive"},
      {"a link", {{"Pack v1.2/Pack/link", "/etc", Kind::Symlink}}, "is a link"},
      {"a hard link", {{"Pack v1.2/Pack/hard", "Pack v1.2/Pack/readme.txt", Kind::Hardlink}},
       "is a link"},
      {"a device", {{"Pack v1.2/Pack/null", "", Kind::Device}}, "is a device"},
      {"encrypted", {}, "Unpack it by hand", "secret"},
      {"a bomb", {{"zeros.bin", std::string(std::size_t{40} << 20, '\0')}}, "times its own size"},
      {"a file the package names is missing", {}, "not in"},
      {"two packages bring a file of one name", {{"Two/Two.ini", "[Files]\r\nline1=readme.txt\r\n"},
                                                 {"Two/readme.txt", "other bytes"}},
       "another package of the archive brings other bytes under the name \"readme.txt\""},
  };
  test::TempDir download;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DownloadEntry> entries = PackEntries();
    // Index 3 of PackEntries is readme.txt, which [Files] line2 names. It goes before the extra
    // entries are appended.
    if (std::string(c.what) == "a file the package names is missing") entries.erase(entries.begin() + 3);
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    // Links and devices are written as a tar, the other cases as a zip. The check for an empty
    // list must come first, because the encrypted and the missing-file case have no extra[0].
    const bool tar = !c.extra.empty() && c.extra[0].kind != Kind::File;
    const Path archive = download.path() / (tar ? "download.tar" : "download.zip");
    test::WriteDownload(archive, tar ? DownloadFormat::Tar : DownloadFormat::Zip, entries,
                        c.password);
    test::GameBuilder game;
    const auto before = test::SnapshotFolder(game.Root());
    // Only the last case has two extra entries. Its packages must both be named, or the add would
    // stop at the refusal for several packages and not reach the clash of readme.txt.
    const bool two = c.extra.size() == 2;
    const std::string said =
        two ? AddError(game.Game(), archive, {"Pack v1.2/Pack/Pack.ini", "Two/Two.ini"})
            : AddError(game.Game(), archive);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(test::SnapshotFolder(game.Root()), before);
  }
}

// A failing disk at any step of writing an archive's packages leaves the pending folder
// as it was found.
TEST(AddFromArchive, AFailureOnTheWayTakesBackWhatWasAdded) {
  test::RecordingHost host;
  test::TempDir download;
  std::vector<DownloadEntry> entries = PackEntries("Pack/");
  entries.push_back({"Extra/Extra.ini", "[Files]\r\nline1=extra\\extra.bin\r\n"});
  entries.push_back({"Extra/extra/extra.bin", "extra"});
  const Path archive = download.path() / "bundle.7z";
  test::WriteDownload(archive, DownloadFormat::SevenZip, entries);
  test::GameBuilder game;
  const auto before = test::SnapshotFolder(game.Root());
  std::uint64_t call = 1;
  // Pass n lets the n-th counted disk call fail, so each pass breaks one step later than the one
  // before. The loop ends with the first pass that has fewer calls than n and so succeeds.
  for (;; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    fault::Arm(fault::Mode::IoError, call);
    bool failed = false;
    try {
      AddPackagesFromArchive(game.Game(), host, archive, {"Pack/Pack.ini", "Extra/Extra.ini"});
    } catch (const Error&) {
      failed = true;
    }
    // Disarmed before the checks, because in the last pass the armed fault was not reached and
    // would otherwise stay set for later code.
    fault::Disarm();
    if (!failed) break;
    // An ASSERT, since the passes share one game folder: leftovers of a failed pass would spoil
    // those after it. The limit of 100 below keeps the loop from running on without end.
    ASSERT_EQ(test::SnapshotFolder(game.Root()), before);
    ASSERT_LT(call, 100u);
  }
  // Every folder made, file written and file renamed was a call that failed once.
  EXPECT_GT(call, 10u);
  // The pass that succeeded must have added both packages in full, after all the failed attempts
  // in the same folder.
  EXPECT_TRUE(fs::exists(game.Pending() / "Pack.ini"));
  EXPECT_EQ(test::ReadBytes(game.Pending() / "extra" / "extra.bin"), "extra");
}

}  // namespace
}  // namespace orvane
