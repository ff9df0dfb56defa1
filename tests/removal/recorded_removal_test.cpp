// Removals that follow the install record: every kind of line gives the game back
// its bytes, packages that overlap come off in any order, and what changed since the
// install without the tool is left as it is, with a word to the person.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "install/install_package.h"
#include "profile/profile.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "sorter/character_list.h"
#include "support/game_builder.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Every member of every archive, and every file but the archives' containers, the
// work area and the tool's own state.
struct GameState {
  // The main archive comes first, then one entry per language in the order of kLanguageCodes, so
  // two states compare archive by archive.
  std::vector<std::vector<Member>> archives;
  FolderSnapshot files;
  // Member order counts as well as content, because the archives are compared as vectors.
  bool operator==(const GameState&) const = default;
};

// Reads the archives member by member and the rest of the game folder as a snapshot, then drops
// the entries that may differ without the game having changed.
GameState StateOf(const GameBuilder& game) {
  GameState state;
  state.archives.push_back(MembersOf(game.MainArchive()));
  for (const char* code : kLanguageCodes) {
    state.archives.push_back(MembersOf(game.LanguageArchive(code)));
  }
  state.files = SnapshotFolder(game.Root());
  // Most entries go by prefix, but "dlc/backup/" must match whole: the bare folder may stay
  // behind, while a backup file left inside it still makes two states differ.
  std::erase_if(state.files, [](const auto& e) {
    return e.first.starts_with("config/coalesced") ||
           e.first.starts_with("localization/coalesced") || e.first.starts_with("dlc/temp") ||
           e.first.starts_with("dlc/tools/unpacked") || e.first == "dlc/backup/";
  });
  return state;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of GameState.
void PrintTo(const GameState& state, std::ostream* os) {
  for (const auto& archive : state.archives) {
    for (const auto& [name, data] : archive)
      *os << name << ": " << testing::PrintToString(data) << "\n";
  }
  for (const auto& [name, hash] : state.files) *os << name << " " << hash << "\n";
}

class RecordedRemovalTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so cycle already exists when the sample archives
  // and the tools are put in place.
  RecordedRemovalTest() {
    game.WithSampleArchives().WithTools(ORVANE_DECOMPRESS_TOOL, ORVANE_BSPATCH);
  }
  // Starts with a fresh host, so Warnings() afterwards speaks of this run alone. The package must
  // already be pending.
  ActionOutcome Install(const std::string& name) {
    host = RecordingHost();
    return InstallPackage(cycle, host, game.Pending() / name);
  }
  // Takes the package from the installed folder, so an Install of the same name has to come first.
  // The host is fresh here too, which drops what the install said.
  ActionOutcome Remove(const std::string& name) {
    host = RecordingHost();
    return UninstallPackage(cycle, host, game.Installed() / name, RemovalScope::Everything);
  }
  // Archive 0 is the main one and n is the language at kLanguageCodes[n - 1]. A name that isn't
  // there gives "(none)", which can't be mistaken for an empty member.
  std::string Member(std::size_t archive, const std::string& name) {
    const fs::path path =
        archive == 0 ? game.MainArchive() : game.LanguageArchive(kLanguageCodes[archive - 1]);
    for (const auto& [n, data] : MembersOf(path)) {
      if (n == name) return data;
    }
    return "(none)";
  }
  // Joins the warnings of the last run, a line for each, and skips messages with other icons. An
  // empty result therefore means that nothing was warned about.
  std::string Warnings() const {
    std::string text;
    for (const auto& m : host.said) {
      if (m.icon == Icon::Warning) text += m.text + "\n";
    }
    return text;
  }

  TempDir scratch;
  GameBuilder game;
  // Built from game, so it must stay declared after it.
  ArchiveCycle cycle{game.Game()};
  RecordingHost host;
};

struct KindCase {
  const char* name;
  std::string lines;  // the package's sections
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class OneKindOfLine : public RecordedRemovalTest, public ::testing::WithParamInterface<KindCase> {};

// Install then removal, with nothing in between, gives every byte back.
TEST_P(OneKindOfLine, RoundTripGivesEveryFileBack) {
  // Both patches start from these 3007 bytes but end differently, in "!" for a.pkg and "?" for
  // b.pkg, so the two results can't be confused.
  const std::string a = std::string(3000, 'a') + " source";
  game.WithAsset("a.pkg", a)
      .WithAsset("old.pkg", "the game's old")
      .WithPendingFile("a.pkg.diff",
                       MakeBsdiffPatch(ORVANE_BSDIFF, scratch.path() / "1", a, a + "!"))
      .WithPendingFile("b.pkg.diff",
                       MakeBsdiffPatch(ORVANE_BSDIFF, scratch.path() / "2", a, a + "?"))
      .WithPendingFile("old.pkg", "the package's old")
      .WithPendingFile("new.pkg", "the package's new")
      .WithPackage("Kind.ini", GetParam().lines, "JPEG");
  // Taken with the package already pending, so the removal must also put the ini and its shipped
  // files back in the pending folder.
  const GameState before = StateOf(game);
  ASSERT_EQ(Install("Kind.ini"), ActionOutcome::Done);
  // Without this, an install that did nothing would pass the round trip.
  ASSERT_NE(StateOf(game), before);
  ASSERT_EQ(Remove("Kind.ini"), ActionOutcome::Done);
  EXPECT_EQ(StateOf(game), before);
  EXPECT_EQ(Warnings(), "");
}

// Ends in the middle of a line: a case goes on with the value of line1 and writes any further
// lines in full.
const std::string kIni = "[ini]\r\nline1=";
// The last field of a line is 1 in the Set cases, 0 in the Append cases and 2 in the Anchored
// ones, which carry the anchor just before it. The case names become test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OneKindOfLine,
    ::testing::Values(
        KindCase{"SetOnAnExistingKey", kIni + "mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"},
        KindCase{"SetOnAMissingKey", kIni + "mk9game.ini|DefaultPlayer|Level|3|1\r\n"},
        KindCase{"SetInAMissingSection", kIni + "mk9game.ini|Brand.New|Key|V|1\r\n"},
        KindCase{"AppendThatWasNew", kIni + "DefaultEngine.ini|Core.System|Paths|..\\DLC|0\r\n"},
        KindCase{"AppendThatWasThere",
                 kIni + "DefaultEngine.ini|core.system|PATHS|..\\mkgame\\content|0\r\n"},
        KindCase{"AnchoredIntoAnExistingSection",
                 "[eng]\r\nline1=Menus.eng|MainMenu|Start|Go|MainMenu|2\r\n"},
        KindCase{"AnchoredIntoACreatedSection",
                 "[eng]\r\nline1=Menus.eng|Extras|Gallery|G|MainMenu|2\r\n"
                 "line2=Menus.eng|Credits|Title|T|Nowhere|2\r\n"},
        KindCase{"CreateSection",
                 kIni +
                     "mk9game.ini|Player.NewSection|Key1|V1|0\r\n"
                     "CreateSection=Player.Costumes|Player.NewSection|DefaultPlayer|Empty.One\r\n"},
        KindCase{"AddIdOnANewName", kIni + "mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                                           "AddID=Char_Gamma|Gamma\r\n"},
        KindCase{"AddIdOnAnExistingName",
                 kIni + "mk9game.ini|DefaultPlayer|Name|Hero|1\r\nAddID=char_alpha\r\n"},
        KindCase{"FilesOverAnExistingAndANewAsset",
                 "[Files]\r\nline1=old.pkg\r\nline2=new.pkg\r\n"},
        KindCase{"PatchInPlaceAndToANewName",
                 "[Patch]\r\nline1=a.pkg|a.pkg\r\nline2=a.pkg|b.pkg\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two packages that change the same asset, key, appended line and content ID name.
const std::string kFirst =
    "[Files]\r\nline1=x.pkg\r\n"
    "[ini]\r\nline1=mk9game.ini|DefaultPlayer|Name|First|1\r\n"
    "line2=DefaultEngine.ini|Core.System|Extra|1|0\r\nAddID=Char_Gamma\r\n";
// Spells the key "name" where the first package has "Name", so the overlap must be found whatever
// the case. The appended line and the ID are identical in both, so removing one package must not
// take them from the other.
const std::string kSecond =
    "[Files]\r\nline1=x.pkg\r\n"
    "[ini]\r\nline1=mk9game.ini|DefaultPlayer|name|Second|1\r\n"
    "line2=DefaultEngine.ini|Core.System|Extra|1|0\r\nAddID=Char_Gamma\r\n";

// The parameter is true when First.ini is removed first, and false when Second.ini is.
class Overlap : public RecordedRemovalTest, public ::testing::WithParamInterface<bool> {
 protected:
  Overlap() { game.WithAsset("x.pkg", "the game's x"); }
  // Both packages ship a file called x.pkg to the same pending place, so the second may be pended
  // only after the first is installed.
  void Pend(const std::string& name) {
    game.WithPendingFile("x.pkg", name == "First.ini" ? "first x" : "second x")
        .WithPackage(name, name == "First.ini" ? kFirst : kSecond);
  }
};

TEST_P(Overlap, EitherRemovalOrderEndsAsIfOnlyTheRestWereInstalled) {
  const bool firstGoesFirst = GetParam();
  // What the game holds with only one of them installed.
  auto alone = [&](const std::string& name) {
    // The checks are EXPECT because ASSERT returns void and can't be used in a lambda that returns
    // a state. The removal makes the package pending again, so its two files are deleted before
    // the next run takes its own snapshot.
    Pend(name);
    EXPECT_EQ(Install(name), ActionOutcome::Done);
    GameState state = StateOf(game);
    EXPECT_EQ(Remove(name), ActionOutcome::Done);
    fs::remove(game.Pending() / name);
    fs::remove(game.Pending() / "x.pkg");
    return state;
  };
  const GameState onlyFirst = alone("First.ini");
  const GameState onlySecond = alone("Second.ini");
  const GameState start = StateOf(game);

  Pend("First.ini");
  ASSERT_EQ(Install("First.ini"), ActionOutcome::Done);
  Pend("Second.ini");
  ASSERT_EQ(Install("Second.ini"), ActionOutcome::Done);
  // Nothing asked on the command line's way: it warned, naming what it took over.
  const std::string warned = Warnings();
  // One name for each kind of overlap: the asset, the key as the second package spells it, the
  // appended line and the content ID.
  for (const char* thing : {"x.pkg", "DefaultPlayer:name", "Extra=1", "Char_Gamma"}) {
    EXPECT_NE(warned.find(thing), std::string::npos) << thing << " in " << warned;
  }
  // The value is the second package's, but the key keeps the spelling "Name" it already had.
  EXPECT_EQ(Member(0, "mk9game.ini").find("Name=Second\r\n") != std::string::npos, true);
  EXPECT_EQ(ReadBytes(game.Assets() / "x.pkg"), "second x");
  // Of the two packages that installed x.pkg, the later one is its sole owner. The entry starts
  // with the package name and a tab.
  const auto owner = OwnersOf(ReadAllRecords(game.Game()), "x.pkg");
  ASSERT_EQ(owner.size(), 1u);
  EXPECT_TRUE(owner[0].starts_with("Second.ini\t"));

  const std::string gone = firstGoesFirst ? "First.ini" : "Second.ini";
  const std::string stays = firstGoesFirst ? "Second.ini" : "First.ini";
  ASSERT_EQ(Remove(gone), ActionOutcome::Done);
  // The other package's changes are known from the records, so they must not be reported as
  // changes made outside the tool.
  EXPECT_EQ(Warnings(), "");
  GameState now = StateOf(game);
  // If First.ini goes, "second x" and Name=Second stay; if Second.ini goes, "first x" and
  // Name=First must come back. Files below dlc/backup are compared too, so the remaining package's
  // backup must match that of an install on its own.
  GameState expected = firstGoesFirst ? onlySecond : onlyFirst;
  // The package that went is pending again, with its shipped file.
  EXPECT_EQ(ReadBytes(game.Pending() / "x.pkg"), firstGoesFirst ? "first x" : "second x");
  // The removed package is pending now but was not when the lone state was taken, so the pending
  // folder is left out on both sides.
  for (auto* s : {&now, &expected}) {
    std::erase_if(s->files, [](const auto& e) { return e.first.starts_with("dlc/toinstall/"); });
  }
  EXPECT_EQ(now, expected);

  ASSERT_EQ(Remove(stays), ActionOutcome::Done);
  now = StateOf(game);
  expected = start;
  // By now both packages are pending again, while start was taken with neither.
  for (auto* s : {&now, &expected}) {
    std::erase_if(s->files, [](const auto& e) { return e.first.starts_with("dlc/toinstall/"); });
  }
  EXPECT_EQ(now, expected);
  EXPECT_EQ(ReadBytes(game.Assets() / "x.pkg"), "the game's x");
  EXPECT_TRUE(ReadAllRecords(game.Game()).empty());
}

INSTANTIATE_TEST_SUITE_P(Orders, Overlap, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "FirstInstalledGoesFirst" : "LastInstalledGoesFirst");
});

TEST_F(RecordedRemovalTest, AnIdTheSorterChangedGoesWithItsPackage) {
  game.WithPackage("Gamma.ini",
                   kIni + "mk9game.ini|DefaultPlayer|Name|Hero|1\r\nAddID=Char_Gamma\r\n");
  const std::string before = Member(0, "mk9game.ini");
  ASSERT_EQ(Install("Gamma.ini"), ActionOutcome::Done);
  CharacterList list;
  list.Load(cycle);
  // If the ID were not in the list, no edit would happen, and the search for Char_Gamma=7 after
  // the save would fail.
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    if (ItemName(list.Items()[i]) == "Char_Gamma") {
      ASSERT_EQ(list.Edit(i, "7", host), EditResult::Changed);
    }
  }
  ASSERT_EQ(list.Save(cycle, host), ActionOutcome::Done);
  ASSERT_NE(Member(0, "mk9game.ini").find("Char_Gamma=7"), std::string::npos);

  ASSERT_EQ(Remove("Gamma.ini"), ActionOutcome::Done);
  const std::string after = Member(0, "mk9game.ini");
  // The line now reads 7, not what the install wrote, so the removal has to find it by its name.
  EXPECT_EQ(after.find("Char_Gamma"), std::string::npos) << after;
  // The section's lines are parted by NUL characters. The s suffix keeps the whole literal, where
  // a plain C string would end after the first line.
  EXPECT_EQ(ReadIniSectionIn(after, "Player.DownloadContentID"), "Char_Alpha=1\0Char_Beta=2"s);
  EXPECT_EQ(ReadIniStringIn(after, "DefaultPlayer", "Name", false), "Player");
}

TEST_F(RecordedRemovalTest, WhatChangedOutsideTheToolIsLeftAndNamed) {
  game.WithAsset("old.pkg", "the game's old")
      .WithPendingFile("old.pkg", "the package's old")
      .WithPackage("Pack.ini", "[Files]\r\nline1=old.pkg\r\n" + kIni +
                                   "mk9game.ini|DefaultPlayer|Name|Hero|1\r\n"
                                   "line2=mk9game.ini|DefaultPlayer|Level|3|1\r\n");
  ASSERT_EQ(Install("Pack.ini"), ActionOutcome::Done);
  // A game update: the asset and one of the keys change.
  game.WithAsset("old.pkg", "updated by the game");
  // The archive is rebuilt from the sample, so the package's own edits are gone. Name now has a
  // value that is neither Player nor Hero, while Level=3 is just what the package wrote.
  auto members = SampleMembers();
  members[1].second = ReplaceAll(members[1].second, "Name=Player", "Name=Updated\r\nLevel=3");
  game.WithMainArchive(members);

  ASSERT_EQ(Remove("Pack.ini"), ActionOutcome::Done);
  EXPECT_EQ(ReadBytes(game.Assets() / "old.pkg"), "updated by the game");
  // The removal didn't put the old asset back, so its backup has to stay for the person to use.
  EXPECT_EQ(ReadBytes(game.Root() / "dlc" / "backup" / "Pack.ini" / "old.pkg"), "the game's old");
  const std::string mk9 = Member(0, "mk9game.ini");
  EXPECT_EQ(ReadIniStringIn(mk9, "DefaultPlayer", "Name", false), "Updated");
  // Level still has the package's value and was missing before the install, so it is taken out
  // again and reads as empty.
  EXPECT_EQ(ReadIniStringIn(mk9, "DefaultPlayer", "Level", false), "");  // as the package left it
  const std::string warned = Warnings();
  EXPECT_NE(warned.find("\"old.pkg\" was changed after Pack.ini installed it"), std::string::npos)
      << warned;
  EXPECT_NE(warned.find("dlc\\backup\\Pack.ini\\old.pkg"), std::string::npos) << warned;
  EXPECT_NE(warned.find("coalesced.ini:mk9game.ini:DefaultPlayer:Name"), std::string::npos)
      << warned;
  // The warning quotes the value from before the install, so the person can restore the key by
  // hand.
  EXPECT_NE(warned.find("\"Player\""), std::string::npos) << warned;
  // Leaving things alone is no failure: the outcome is Done and the usual closing message still
  // comes last.
  EXPECT_EQ(host.said.back().text, "Pack.ini UnInstalled!");
}

}  // namespace
}  // namespace orvane::test
