// Game folders, work areas and archives made to mislead the archive cycle: links in
// the tool's own folders, links and hidden files in the work area, members the work
// folder cannot keep. After every refusal nothing anywhere has changed.
#include <gtest/gtest.h>

#include <functional>

#include "../platform/link_maker.h"
#include "archive/archive_cycle.h"
#include "archive_test_support.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "support/archive_builder.h"

namespace orvane {
namespace {

using test::FilesIn;
using test::ReadBytes;
using test::Snapshot;
using test::WriteBytes;
using Files = std::map<std::string, std::string>;

// Sets up a game tree under Root() and, in a temporary folder of its own, files that the tool can
// reach only by following a link. Tests take Everything() or a snapshot of outside_ before an
// action and compare it afterwards, so a changed, added or lost file on either side shows.
class HostileTest : public ::testing::Test, public test::WorkAreaFixture {
 protected:
  HostileTest() {
    WriteBytes(Archive(), container_);
    WriteBytes(Root() / "localization" / "coalesced.eng", test::BuildContainer(plain_));
    WriteBytes(Root() / "asset" / "fighters" / "a.xxx", "asset");
    WriteBytes(Dlc("plain.dec"), plain_);
    // What a followed link would destroy: names the work area uses.
    for (const char* name : {"header", "a.ini", "mk9game.ini", ".hidden", "temp.dec"}) {
      WriteBytes(Canary() / name, std::string("canary ") + name);
    }
    WriteBytes(Canary() / "sub" / "deep.ini", "canary deep");
  }
  Path Dlc(const char* name) const { return Root() / "dlc" / name; }
  Path Archive() const { return Root() / "config" / "coalesced.ini"; }
  Path Canary() const { return outside_.path() / "canary"; }
  Files Everything() const {
    Files all = Snapshot(Root());
    // The added part of the key keeps a file outside from replacing one of the same name under
    // Root() in the map.
    for (const auto& [name, content] : Snapshot(outside_.path())) all["outside/" + name] = content;
    return all;
  }

  test::TempDir outside_;
  test::Links links_;
  // container_ is built from this string, and members are initialised in the order of declaration,
  // so this one must stay first.
  const std::string plain_ = test::BuildPlainArchive(
      "LEAD", {{"a.ini", "[S]\r\nk=1"}, {"mk9game.ini", "[Player.DownloadContentID]\r\nA=1"}});
  const std::string container_ = test::BuildContainer(plain_);
};

// Runs five ways into the work area against four folder names, each a link to the canary in its
// turn. A refusal has to be an Error whose text holds the path of the link, and both trees must be
// as before.
TEST_F(HostileTest, ALinkedOwnFolderRefusesEveryUseOfTheWorkArea) {
  const std::vector<std::pair<const char*, std::function<void(ArchiveCycle&)>>> actions = {
      {"PrepareArchive", [&](ArchiveCycle& c) { c.PrepareArchive(Archive()); }},
      {"ClearWorkArea", [](ArchiveCycle& c) { c.ClearWorkArea(); }},
      {"UnpackArchive", [&](ArchiveCycle& c) { c.UnpackArchive(Dlc("plain.dec")); }},
      {"RebuildArchive", [&](ArchiveCycle& c) { c.RebuildArchive(Archive()); }},
      {"FolderLock", [](ArchiveCycle& c) { FolderLock lock(c.Game()); }},
  };
  for (const char* own : {"temp", ".orvane", "backup", "tools"}) {
    SCOPED_TRACE(own);
    // A work area in use, unless the work folder is the link.
    WriteBytes(Dlc("temp.dec"), plain_);
    WriteBytes(Dlc("temp.arc"), container_);
    // With temp as the link, files written here would make a real folder where the link has to go.
    if (std::string_view(own) != "temp") {
      WriteBytes(Work() / "header", "LEAD");
      WriteBytes(Work() / "a.ini", "[S]\r\nk=2");
    }
    const Path link = Root() / "dlc" / own;
    if (!links_.Make(Canary(), link, true)) GTEST_SKIP() << "this system makes no folder links";
    // Taken once the link exists, so a difference can come only from the actions.
    const Files before = Everything();
    for (const auto& [what, action] : actions) {
      SCOPED_TRACE(what);
      try {
        action(cycle);
        ADD_FAILURE() << "no refusal";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(PathToBytes(link)), std::string::npos) << e.what();
      }
      EXPECT_EQ(Everything(), before);
    }
    test::Links::Remove(link);
    std::filesystem::remove_all(Work());
  }
}

// The refusal of links ends at the tool's own folders: a linked config is read and written
// through. The edit k=2 has to arrive in the file on the far side while the link stays a link.
TEST_F(HostileTest, TheGamesOwnFoldersAreFollowed) {
  // The player keeps the configuration on another drive.
  const Path elsewhere = outside_.path() / "config";
  WriteBytes(elsewhere / "coalesced.ini", container_);
  std::filesystem::remove_all(Root() / "config");
  if (!links_.Make(elsewhere, Root() / "config", true)) GTEST_SKIP() << "no folder links here";
  cycle.PrepareArchive(Archive());
  WriteBytes(Work() / "a.ini", "[S]\r\nk=2");
  cycle.RebuildArchive(Archive());
  EXPECT_TRUE(IsLink(Root() / "config"));
  EXPECT_EQ(test::SplitPlainArchiveForTest(
                test::DecodeContainerForTest(ReadBytes(elsewhere / "coalesced.ini")))
                .entries[0]
                .second,
            "[S]\r\nk=2");
}

// The clear has to remove a link itself and leave its target alone, whether that is a file, a
// folder or nothing. The two created- targets do not exist, so a write through such a link would
// show as a new file in the outside snapshot.
TEST_F(HostileTest, ClearingDeletesLinksAsLinks) {
  // A real subfolder is neither a link nor a member: the clear leaves it and its file in place.
  std::filesystem::create_directories(Work() / "real-sub");
  WriteBytes(Work() / "real-sub" / "inner.ini", "stays");
  struct Case {
    Path link;
    Path target;
    bool toFolder;
  } cases[] = {
      {Work() / "a.ini", Canary() / "a.ini", false},
      {Work() / "header", Canary() / "header", false},
      {Work() / "sub", Canary(), true},
      {Work() / "gone.ini", outside_.path() / "created-a", false},
      {Dlc("temp.dec"), Canary() / "temp.dec", false},
      {Dlc("temp.arc"), outside_.path() / "created-b", false},
  };
  std::vector<Path> made;
  bool folderLink = false;
  for (const auto& c : cases) {
    if (links_.Make(c.target, c.link, c.toFolder)) {
      made.push_back(c.link);
      folderLink = folderLink || c.toFolder;
    } else {
      std::fprintf(stderr, "note: this system shows no link %s; case left out\n",
                   PathToBytes(c.link).c_str());
    }
  }
  const Files canary = Snapshot(outside_.path());
  if (folderLink && test::Links::UnderWine()) {
    // Wine deletes no link to a folder: the clear stops there, touching nothing it names.
    EXPECT_THROW(cycle.ClearWorkArea(), Error);
  } else {
    cycle.ClearWorkArea();
    for (const Path& link : made) {
      // symlink_status looks at the link itself. A plain exists() follows it and would call
      // gone.ini deleted while the dangling link was still there.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
          << PathToBytes(link);
    }
  }
  EXPECT_EQ(Snapshot(outside_.path()), canary);
  EXPECT_EQ(ReadBytes(Work() / "real-sub" / "inner.ini"), "stays");

  // A link that a clear never saw: the unpack writes a file in its place.
  if (!links_.Make(Canary() / "a.ini", Work() / "a.ini", false)) return;
  cycle.UnpackArchive(Dlc("plain.dec"));
  EXPECT_FALSE(IsLink(Work() / "a.ini"));
  EXPECT_EQ(ReadBytes(Work() / "a.ini"), "[S]\r\nk=1");
  EXPECT_EQ(Snapshot(outside_.path()), canary);
}

// The link carries a name a member could have but leads to a folder. It is made after the prepare,
// so the rebuild is the step that has to notice it.
TEST_F(HostileTest, ALinkInTheWorkFolderStopsTheRebuild) {
  cycle.PrepareArchive(Archive());
  if (!links_.Make(Canary(), Work() / "z.ini", true)) GTEST_SKIP() << "no folder links here";
  EXPECT_THROW(cycle.RebuildArchive(Archive()), Error);
  EXPECT_EQ(ReadBytes(Archive()), container_);
}

// The leading block is kept in a file called header, so a member with that name in any letter case
// would collide with it. Both ways in, from the container and from the plain archive, must refuse
// it.
TEST_F(HostileTest, MembersTheWorkFolderCannotKeepAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::vector<test::Member> members;
  } cases[] = {
      {"a member named header", {{"a.ini", "a"}, {"header", "not the leading block"}}},
      {"HEADER", {{"HEADER", "x"}, {"z.ini", "z"}}},
      {"Header last", {{"a.ini", "a"}, {"Header", "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plain = test::BuildPlainArchive("LEAD", c.members, "\\p\\");
    const std::string container = test::BuildContainer(plain);
    WriteBytes(Archive(), container);
    WriteBytes(Dlc("plain.dec"), plain);
    cycle.ClearWorkArea();
    cycle.SetEntryPathPrefix("keep\\");
    for (const auto& [what, action] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"PrepareArchive", [&] { cycle.PrepareArchive(Archive()); }},
             {"UnpackArchive", [&] { cycle.UnpackArchive(Dlc("plain.dec"), Work()); }}}) {
      SCOPED_TRACE(what);
      try {
        action();
        ADD_FAILURE() << "no refusal";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
      }
      EXPECT_FALSE(std::filesystem::exists(Dlc("temp.dec")));
      EXPECT_EQ(FilesIn(Work()), Files{});
      EXPECT_EQ(cycle.EntryPathPrefix(), "keep\\");
      EXPECT_EQ(ReadBytes(Archive()), container);
    }
  }
}

// The names come close to special ones: leading dots, a bare extension, headers.ini beside header.
// On Windows the first archive is refused for NUL.ini, and the round trip is checked with the
// rest.
TEST_F(HostileTest, EveryMemberSurvivesARebuildWhateverItsName) {
  // Ascending order, and lengths as the packer writes them: the rebuild is exact.
  const std::vector<test::Member> members = {
      {"..c", "dots"},         {".a.ini", "[A]\r\nk=1"}, {".ini", "only an extension"},
      {"b.ini", "[B]\r\nk=2"}, {"headers.ini", "h"},     {"NUL.ini", "device on Windows"},
  };
  const std::string container = test::BuildContainer(test::BuildPlainArchive("LEAD", members));
  WriteBytes(Archive(), container);
#ifdef _WIN32
  // The work folder cannot hold a device name: refused whole, before anything is written.
  EXPECT_THROW(cycle.PrepareArchive(Archive()), Error);
  EXPECT_EQ(FilesIn(Work()), Files{});
#else
  cycle.PrepareArchive(Archive());
  cycle.RebuildArchive(Archive());
  EXPECT_EQ(ReadBytes(Archive()), container);
#endif
  std::vector<test::Member> portable = members;
  portable.pop_back();
  const std::string second = test::BuildContainer(test::BuildPlainArchive("LEAD", portable));
  WriteBytes(Archive(), second);
  cycle.PrepareArchive(Archive());
  cycle.RebuildArchive(Archive());
  EXPECT_EQ(ReadBytes(Archive()), second);
}

TEST_F(HostileTest, ABombOrAnOversizedMemberChangesNothing) {
  // The first four bytes hold 0x7FFFFFFF and the stream is asked for 1 << 30 bytes, 1 GiB, twice
  // the 512 MiB the message has to name.
  WriteBytes(Archive(),
             test::LittleEndian32(0x7FFFFFFF) + test::ZeroStream(std::uint64_t{1} << 30, true));
  Files before = Everything();
  try {
    cycle.PrepareArchive(Archive());
    ADD_FAILURE() << "no refusal";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("512 MiB"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Everything(), before);

  // Members grown past the limit together (a sparse file: lengths are what count)
  // stop the rebuild before anything is read.
  WriteBytes(Archive(), container_);
  cycle.PrepareArchive(Archive());
  // At kMaxPlainSize a.ini alone only reaches the limit; header and mk9game.ini carry the sum past
  // it.
  std::filesystem::resize_file(Work() / "a.ini", kMaxPlainSize);
  EXPECT_THROW(cycle.RebuildArchive(Archive()), Error);
  EXPECT_EQ(ReadBytes(Archive()), container_);
}

// A changed header stops the rebuild but leaves the work area usable: with LEAD put back, the same
// folder rebuilds to the original bytes without another prepare.
TEST_F(HostileTest, TheGamesArchiveKeepsItsOwnLeadingBlock) {
  cycle.PrepareArchive(Archive());
  WriteBytes(Work() / "header", "SOMETHING ELSE");
  EXPECT_THROW(cycle.RebuildArchive(Archive()), Error);
  EXPECT_EQ(ReadBytes(Archive()), container_);
  WriteBytes(Work() / "header", "LEAD");
  cycle.RebuildArchive(Archive());
  EXPECT_EQ(ReadBytes(Archive()), container_);
}

}  // namespace
}  // namespace orvane
