#include <gtest/gtest.h>

#include "link_maker.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/fs.h"
#include "platform/game_folder.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A game folder, and a canary folder outside it that a followed link would reach.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    WriteBytes(Canary() / "keep.ini", "canary");
    WriteBytes(Canary() / ".hidden", "canary hidden");
    WriteBytes(Game() / "config" / "coalesced.ini", "game archive");
    std::filesystem::create_directories(Game() / "dlc");
  }
  Path Canary() const { return outside_.path() / "canary"; }
  Path Game() const { return dir_.path() / "game"; }
  void ExpectCanaryWhole() const {
    EXPECT_EQ(ReadBytes(Canary() / "keep.ini"), "canary");
    EXPECT_EQ(ReadBytes(Canary() / ".hidden"), "canary hidden");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Canary()), {}), 2);
  }

  TempDir outside_;
  TempDir dir_;
  test::Links links_;
};

TEST_F(LinkTest, LinksAreSeenWithoutBeingFollowed) {
  const Path folder = Game() / "list";
  WriteBytes(folder / "b.ini", "b");
  WriteBytes(folder / ".dot", "d");
  std::filesystem::create_directories(folder / "Sub");
  struct Case {
    const char* name;
    Path target;
    bool toFolder;
  } links[] = {
      {"a-folder-link", Canary(), true},
      {"c-file-link.ini", Canary() / "keep.ini", false},
      {"d-dangling.ini", outside_.path() / "nothing", false},
  };
  std::vector<FolderEntry> expected = {
      {".dot", EntryKind::File}, {"b.ini", EntryKind::File}, {"Sub", EntryKind::Folder}};
  for (const auto& l : links) {
    if (links_.Make(l.target, folder / l.name, l.toFolder)) {
      expected.push_back({l.name, EntryKind::Link});
      EXPECT_TRUE(IsLink(folder / l.name)) << l.name;
    } else {
      std::fprintf(stderr, "note: this system shows no link \"%s\"; case left out\n", l.name);
    }
  }
  std::sort(expected.begin(), expected.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });

  const auto entries = ListEntries(folder);
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].kind, expected[i].kind) << entries[i].name;
  }
  for (const char* plain : {"b.ini", ".dot", "Sub", "missing"}) {
    EXPECT_FALSE(IsLink(folder / plain)) << plain;
  }
  EXPECT_THROW(ListEntries(folder / "missing"), Error);
}

TEST_F(LinkTest, RemovingALinkLeavesWhatItNames) {
  const Path folder = Game() / "dlc" / "temp";
  std::filesystem::create_directories(folder);
  int made = 0;
  for (bool toFolder : {true, false}) {
    SCOPED_TRACE(toFolder ? "link to a folder" : "link to a file");
    const Path link = folder / (toFolder ? "to-folder" : "to-file");
    if (!links_.Make(toFolder ? Canary() : Canary() / "keep.ini", link, toFolder)) continue;
    ++made;
    if (toFolder && test::Links::UnderWine()) {
      // Wine deletes no link to a folder; failing is what is left, and it is safe.
      EXPECT_THROW(RemoveLink(link), Error);
      continue;
    }
    RemoveLink(link);
    EXPECT_FALSE(IsLink(link));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  }
  if (made == 0) GTEST_SKIP() << "this system makes no links that it shows as links";
  ExpectCanaryWhole();
  // A real file is no link: refused, and kept.
  WriteBytes(folder / "real.ini", "real");
  EXPECT_THROW(RemoveLink(folder / "real.ini"), Error);
  EXPECT_EQ(ReadBytes(folder / "real.ini"), "real");
}

TEST_F(LinkTest, TheToolsOwnFoldersMustBeRealFolders) {
  GameFolder game(Game());
  game.CheckOwnFolders();  // none exists yet: nothing to refuse
  for (const char* own : {"temp", ".orvane", "backup", "tools"}) {
    SCOPED_TRACE(own);
    const Path link = Game() / "dlc" / own;
    if (!links_.Make(Canary(), link, true)) GTEST_SKIP() << "this system makes no folder links";
    EXPECT_THROW(RequireRealFolder(link), Error);
    for (auto check : {+[](const GameFolder& g) { g.CheckOwnFolders(); },
                       +[](const GameFolder& g) { FolderLock lock(g); }}) {
      try {
        check(game);
        ADD_FAILURE() << "no refusal";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(PathToBytes(link)), std::string::npos) << e.what();
      }
    }
    EXPECT_FALSE(std::filesystem::exists(Game() / "dlc" / ".orvane.lock"));
    test::Links::Remove(link);
    std::filesystem::create_directories(link);  // a real folder passes
    game.CheckOwnFolders();
    RequireRealFolder(link);
  }
  ExpectCanaryWhole();
}

TEST_F(LinkTest, TheGamesOwnFoldersMayBeLinks) {
  for (const char* folder : {"asset", "config", "localization"}) {
    SCOPED_TRACE(folder);
    std::filesystem::remove_all(Game() / folder);
    if (!links_.Make(Canary(), Game() / folder, true)) GTEST_SKIP() << "no folder links here";
  }
  GameFolder game(Game());
  game.CheckOwnFolders();
  FolderLock lock(game);
  EXPECT_EQ(ReadBytes(game.ConfigFolder() / "keep.ini"), "canary");
}

TEST_F(LinkTest, TheLockFileIsNeverOpenedThroughALink) {
  const Path lockFile = Game() / "dlc" / ".orvane.lock";
  struct Case {
    const char* what;
    Path target;
    bool toFolder;
  } cases[] = {
      {"a link to a file outside", Canary() / "keep.ini", false},
      {"a link to nothing", outside_.path() / "would-be-created", false},
      {"a link to a folder", Canary(), true},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!links_.Make(c.target, lockFile, c.toFolder)) continue;
    ++made;
    try {
      FolderLock lock{GameFolder(Game())};
      ADD_FAILURE() << "no refusal";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(".orvane.lock"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(outside_.path() / "would-be-created"));
    test::Links::Remove(lockFile);
  }
  if (made == 0) GTEST_SKIP() << "this system makes no links that it shows as links";
  ExpectCanaryWhole();
  FolderLock lock{GameFolder(Game())};  // a real lock file works
}

}  // namespace
}  // namespace orvane
