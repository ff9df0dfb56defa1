/*
 * Tests what the file functions, GameFolder and FolderLock do when a symbolic link stands inside a
 * game folder or on the way to it. The fixture lays out a game folder and a canary folder in two
 * temporary folders; a test plants links with links_.Make, runs operations and compares bytes and
 * folder contents afterwards. Work through a link at dlc or below it must be refused with an Error
 * that names the link, while links at asset, config, localization or on the way to the game folder
 * must be followed. Where Make answers false, a test leaves that case out or skips.
 */
#include <gtest/gtest.h>

#include <functional>

#include "link_maker.h"
#include "platform/error.h"
#include "platform/fault.h"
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
  // dlc is made empty here because Make creates no parent folders, and several tests plant links
  // right inside it.
  LinkTest() {
    WriteBytes(Canary() / "keep.ini", "canary");
    WriteBytes(Canary() / ".hidden", "canary hidden");
    WriteBytes(Game() / "config" / "coalesced.ini", "game archive");
    std::filesystem::create_directories(Game() / "dlc");
  }
  Path Canary() const { return outside_.path() / "canary"; }
  Path Game() const { return dir_.path() / "game"; }
  // The count catches a file created through a link, which the two reads would miss. The iterator
  // leaves out only "." and "..", so an untouched canary gives 2: keep.ini and .hidden.
  void ExpectCanaryWhole() const {
    EXPECT_EQ(ReadBytes(Canary() / "keep.ini"), "canary");
    EXPECT_EQ(ReadBytes(Canary() / ".hidden"), "canary hidden");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Canary()), {}), 2);
  }

  TempDir outside_;
  TempDir dir_;
  // Declared last so that it is destroyed first: the links are deleted while the folders that hold
  // them still exist.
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
  // Starts with the three real entries and grows by one for each link that could be made: six
  // entries with all three links, four where only the link to a folder works.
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
  // The lists are compared index by index, so the expected one needs the order ListEntries is to
  // give, that of NameLess.
  std::sort(expected.begin(), expected.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });

  const auto entries = ListEntries(folder);
  // Ends the test on a size mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].kind, expected[i].kind) << entries[i].name;
  }
  // A missing name is simply no link, while listing a missing folder is an Error.
  for (const char* plain : {"b.ini", ".dot", "Sub", "missing"}) {
    EXPECT_FALSE(IsLink(folder / plain)) << plain;
  }
  EXPECT_THROW(ListEntries(folder / "missing"), Error);
}

TEST_F(LinkTest, RemovingALinkLeavesWhatItNames) {
  const Path folder = Game() / "dlc" / "temp";
  std::filesystem::create_directories(folder);
  // Counts links made, not links removed, so the test skips only if neither kind could be made.
  int made = 0;
  for (bool toFolder : {true, false}) {
    SCOPED_TRACE(toFolder ? "link to a folder" : "link to a file");
    const Path link = folder / (toFolder ? "to-folder" : "to-file");
    if (!links_.Make(toFolder ? Canary() : Canary() / "keep.ini", link, toFolder)) continue;
    ++made;
    if (toFolder && test::Links::UnderWine()) {
      // Wine deletes no link to a folder; failing is what is left, and it is safe.
      EXPECT_THROW(RemoveLink(link), Error);
      // The link stays in place here; the destructor of links_ deletes it at the end, by the
      // host's rm if the Windows calls fail.
      continue;
    }
    RemoveLink(link);
    EXPECT_FALSE(IsLink(link));
    // symlink_status does not follow the link, so this asks whether the name itself is gone,
    // whatever became of its target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  }
  if (made == 0) GTEST_SKIP() << "this system makes no links that it shows as links";
  ExpectCanaryWhole();
  // A real file is no link: refused, and kept.
  WriteBytes(folder / "real.ini", "real");
  EXPECT_THROW(RemoveLink(folder / "real.ini"), Error);
  EXPECT_EQ(ReadBytes(folder / "real.ini"), "real");
}

// One GameFolder serves all four rounds, so CheckOwnFolders has to look at the disk on every call.
// A round plants a link, expects refusals, then puts a real folder in its place; as earlier rounds
// leave real folders behind, a refusal can come only from the current link.
TEST_F(LinkTest, TheToolsOwnFoldersMustBeRealFolders) {
  GameFolder game(Game());
  game.CheckOwnFolders();  // none exists yet: nothing to refuse
  for (const char* own : {"temp", ".orvane", "backup", "tools"}) {
    SCOPED_TRACE(own);
    const Path link = Game() / "dlc" / own;
    if (!links_.Make(Canary(), link, true)) GTEST_SKIP() << "this system makes no folder links";
    EXPECT_THROW(RequireRealFolder(link), Error);
    // The unary plus turns each lambda into a plain function pointer. The two lambdas have
    // different types, and without it no common type could be deduced for the list.
    for (auto check : {+[](const GameFolder& g) { g.CheckOwnFolders(); },
                       +[](const GameFolder& g) { FolderLock lock(g); }}) {
      try {
        check(game);
        ADD_FAILURE() << "no refusal";
      } catch (const Error& e) {
        // The message must hold the whole path of the link, not just its last name.
        EXPECT_NE(std::string(e.what()).find(PathToBytes(link)), std::string::npos) << e.what();
      }
    }
    // The refused FolderLock must leave no lock file behind.
    EXPECT_FALSE(std::filesystem::exists(Game() / "dlc" / ".orvane.lock"));
    // The link has to go first: with it still there, create_directories would find a folder
    // through it and make nothing.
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
    // config holds a file from the fixture, so its name must be freed for the link; for the other
    // two there is nothing to remove.
    std::filesystem::remove_all(Game() / folder);
    if (!links_.Make(Canary(), Game() / folder, true)) GTEST_SKIP() << "no folder links here";
  }
  GameFolder game(Game());
  game.CheckOwnFolders();
  FolderLock lock(game);
  // The canary's text, read through config, shows that the link is followed and not merely
  // tolerated.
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
      // Braces, because with parentheses this line would declare a function instead of taking a
      // lock.
      FolderLock lock{GameFolder(Game())};
      ADD_FAILURE() << "no refusal";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(".orvane.lock"), std::string::npos) << e.what();
    }
    // Opening for creation through the dangling link would make its target, so the target must
    // still be missing.
    EXPECT_FALSE(std::filesystem::exists(outside_.path() / "would-be-created"));
    // Frees the name: the next case, and the real lock file at the end, use the same path.
    test::Links::Remove(lockFile);
  }
  if (made == 0) GTEST_SKIP() << "this system makes no links that it shows as links";
  ExpectCanaryWhole();
  FolderLock lock{GameFolder(Game())};  // a real lock file works
}

// Expects op to throw the refusal of a link naming link; the canary stays whole.
void ExpectRefused(const std::function<void()>& op, const Path& link, const char* what) {
  // Checks only the error; the callers check the canary. The words "is a link" keep another Error,
  // such as one for a missing file, from passing as the refusal. The name sought is the link's
  // own: for p/keep.ini reached through the link p, it is p.
  SCOPED_TRACE(what);
  try {
    op();
    ADD_FAILURE() << "no refusal";
  } catch (const Error& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("is a link"), std::string::npos) << text;
    EXPECT_NE(text.find(PathToBytes(link.filename())), std::string::npos) << text;
  }
}

// Every operation on a path through a link in the tool's own folders is refused, on
// both ways of walking them (natively openat2, and one component at a time).
TEST_F(LinkTest, NoOperationGoesThroughALinkInTheToolsOwnFolders) {
  const GameFolder game(Game());
  const Path backup = game.BackupFolder();
  const Path asset = Game() / "asset" / "a.pkg";
  WriteBytes(asset, "the game's asset");
  std::filesystem::create_directories(backup);
  const Path folderLink = backup / "p";
  if (!links_.Make(Canary(), folderLink, true)) GTEST_SKIP() << "no folder links here";
  // keep.ini exists behind the link, so a refusal cannot be put down to a missing file.
  const Path through = folderLink / "keep.ini";
  const Path fileLink = backup / "f.ini";
  // Kept as a flag instead of skipping: where only links to folders can be made, the rows with
  // onFileLink are left out and the others still run.
  const bool fileLinks = links_.Make(Canary() / "keep.ini", fileLink, false);
  struct Case {
    const char* what;
    std::function<void()> op;
    bool onFileLink;  // else through the link to a folder
  } cases[] = {
      {"read", [&] { ReadFile(through); }, false},
      {"length", [&] { FileLength(through); }, false},
      {"is there a file", [&] { FileExists(through); }, false},
      {"write", [&] { WriteFile(folderLink / "new.ini", "x"); }, false},
      {"replace", [&] { WriteFileAtomically(through, "x"); }, false},
      {"append", [&] { AppendToFile(through, "x"); }, false},
      {"copy in", [&] { CopyFileTo(asset, through); }, false},
      {"copy out", [&] { CopyFileTo(through, Game() / "asset" / "b.pkg"); }, false},
      {"move in", [&] { MoveFileTo(asset, through); }, false},
      {"move out", [&] { MoveFileTo(through, Game() / "asset" / "b.pkg"); }, false},
      {"delete", [&] { RemoveFile(through); }, false},
      {"link", [&] { LinkFile(asset, folderLink / "new.ini"); }, false},
      {"make a folder", [&] { MakeFolder(folderLink / "sub"); }, false},
      {"list files", [&] { ListFiles(folderLink); }, false},
      {"list entries", [&] { ListEntries(folderLink); }, false},
      {"compare", [&] { SameFileContents(asset, through); }, false},
      {"read the link", [&] { ReadFile(fileLink); }, true},
      {"write the link", [&] { WriteFile(fileLink, "x"); }, true},
      {"replace the link", [&] { WriteFileAtomically(fileLink, "x"); }, true},
      {"append to the link", [&] { AppendToFile(fileLink, "x"); }, true},
      {"copy onto the link", [&] { CopyFileTo(asset, fileLink); }, true},
      {"copy from the link", [&] { CopyFileTo(fileLink, Game() / "asset" / "b.pkg"); }, true},
      {"move from the link", [&] { MoveFileTo(fileLink, Game() / "asset" / "b.pkg"); }, true},
      {"move onto the link", [&] { MoveFileTo(asset, fileLink); }, true},
      {"link to the link", [&] { LinkFile(fileLink, backup / "g.ini"); }, true},
      {"compare with the link", [&] { FileHoldsBytes(fileLink, "canary"); }, true},
  };
  // The same cases run twice, which works only if a refused operation changes nothing. The checks
  // after each pass confirm it: a refused move in must keep its source, and a refused copy or move
  // out must not create b.pkg.
  for (bool componentWalk : {false, true}) {
    SCOPED_TRACE(componentWalk ? "one component at a time" : "the system's walk");
    fault::WalkWithoutOpenat2(componentWalk);
    for (const auto& c : cases) {
      if (c.onFileLink && !fileLinks) continue;
      ExpectRefused(c.op, c.onFileLink ? fileLink : folderLink, c.what);
    }
    EXPECT_EQ(ReadBytes(asset), "the game's asset");
    EXPECT_FALSE(std::filesystem::exists(Game() / "asset" / "b.pkg"));
    // A link as the last name is seen, and is no file or folder.
    EXPECT_TRUE(IsLink(folderLink));
    // Asking about the link itself gives false without an Error; asking about a path through it,
    // as in the table, must throw.
    EXPECT_FALSE(FolderExists(folderLink));
    if (fileLinks) {
      EXPECT_FALSE(FileExists(fileLink));
    }
  }
  // Back to the system's walk, so that later tests do not inherit the setting. The checks in the
  // loop are EXPECTs, which do not leave the function, so a failed one still gets here.
  fault::WalkWithoutOpenat2(false);
  ExpectCanaryWhole();
  if (fileLinks) {
    RemoveFileIfPresent(fileLink);  // only the link goes
    EXPECT_FALSE(IsLink(fileLink));
    ExpectCanaryWhole();
  }
}

TEST_F(LinkTest, TheDlcFolderItselfIsNeverALink) {
  std::filesystem::remove_all(Game() / "dlc");
  if (!links_.Make(Canary(), Game() / "dlc", true)) GTEST_SKIP() << "no folder links here";
  const GameFolder game(Game());
  // The link is now the first name below the game folder, and each of the three refusals must name
  // dlc, not the file or folder asked for.
  ExpectRefused([&] { WriteFile(game.DlcFolder() / "x.ini", "x"); }, game.DlcFolder(), "write");
  ExpectRefused([&] { MakeFolder(game.StateFolder()); }, game.DlcFolder(), "make a folder");
  ExpectRefused([&] { game.CheckOwnFolders(); }, game.DlcFolder(), "check");
  ExpectCanaryWhole();
}

// The way to the game folder is the player's: a game folder reached through a link
// works as it always has.
TEST_F(LinkTest, AGameFolderReachedThroughALinkWorks) {
  // Placed beside the canary folder, not in it, so the canary's count of 2 still holds.
  const Path via = outside_.path() / "via";
  if (!links_.Make(Game(), via, true)) GTEST_SKIP() << "no folder links here";
  const GameFolder game(via);
  MakePackageFolders(game);
  WriteFileAtomically(game.PendingFolder() / "p.ini", "package");
  MoveFileTo(game.PendingFolder() / "p.ini", game.InstalledFolder() / "p.ini");
  // Written and moved through via but read by the real path: the package must have landed in the
  // real folder.
  EXPECT_EQ(ReadBytes(Game() / "dlc" / "installed" / "p.ini"), "package");
  EXPECT_EQ(ListFiles(game.InstalledFolder()), std::vector<std::string>{"p.ini"});
  ExpectCanaryWhole();
}

}  // namespace
}  // namespace orvane
