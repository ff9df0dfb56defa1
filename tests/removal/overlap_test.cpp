// Packages that overlap on members: any number of them on one member, removed in any
// order, leave each member as the remaining ones installed alone in their order
// would, content IDs keeping their numbers; removing them all gives every byte back.
// A table of small cases, then a model run over random packages and orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_image.h"
#include "base/text.h"
#include "install/content_ids.h"
#include "install/install_package.h"
#include "install/member_edits.h"
#include "package/package.h"
#include "record/install_record.h"
#include "removal/uninstall_package.h"
#include "sorter/character_list.h"
#include "support/game_builder.h"

namespace orvane::test {
namespace {

// The members of the main archive and of the English one, and the asset x.pkg that
// packages may ship.
struct Archives {
  std::vector<Member> main;
  std::vector<Member> eng;
  std::string asset = kNoAsset;
  bool operator==(const Archives&) const = default;
  static constexpr const char* kNoAsset = "(none)";
};

void PrintTo(const Archives& archives, std::ostream* os) {
  for (const auto* members : {&archives.main, &archives.eng}) {
    for (const auto& [name, data] : *members)
      *os << "\n" << name << ": " << testing::PrintToString(data);
  }
  *os << "\nx.pkg: " << archives.asset;
}

// The archives as the game's packer stores them: a final CR LF as 00 00.
Archives StartOf(const std::string& aIni, const std::string& mk9game, const std::string& menus) {
  Archives start{{{"a.ini", aIni}, {"mk9game.ini", mk9game}}, {{"Menus.eng", menus}}};
  for (auto* members : {&start.main, &start.eng}) {
    for (auto& [name, data] : *members) {
      if (data.ends_with("\r\n")) data.replace(data.size() - 2, 2, std::string(2, '\0'));
    }
  }
  return start;
}

// The numbers of the content IDs: after a removal they are those the packages were
// given, not those a fresh install would give.
Archives WithoutIdNumbers(Archives archives) {
  for (auto& [name, data] : archives.main) {
    if (name != "mk9game.ini") continue;
    std::string out;
    bool inTable = false;
    std::size_t start = 0;
    while (start < data.size()) {
      std::size_t end = data.find('\n', start);
      end = end == std::string::npos ? data.size() : end + 1;
      std::string line = data.substr(start, end - start);
      if (line.starts_with("[")) inTable = line.starts_with("[Player.DownloadContentID]");
      const std::size_t eq = line.find('=');
      if (inTable && eq != std::string::npos) {
        std::size_t digits = eq + 1;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        line.replace(eq + 1, digits - eq - 1, "#");
      }
      out += line;
      start = end;
    }
    data = out;
  }
  return archives;
}

// One game folder with the two archives, packages installed and removed by the engines.
class Game {
 public:
  explicit Game(const Archives& start) {
    game.WithMainArchive(start.main).WithLanguageArchive("eng", start.eng);
    if (start.asset != Archives::kNoAsset) game.WithAsset("x.pkg", start.asset);
  }
  void Install(const std::string& name, const std::string& text) {
    game.WithPackage(name, text);
    if (text.find("[Files]") != std::string::npos) game.WithPendingFile("x.pkg", ShippedX(name));
    RecordingHost host;
    EXPECT_EQ(InstallPackage(cycle, host, game.Pending() / name), ActionOutcome::Done)
        << Said(host);
  }
  // Removes name and gives what it said it left as it is.
  std::string RemoveLeaving(const std::string& name) {
    RecordingHost host;
    EXPECT_EQ(UninstallPackage(cycle, host, game.Installed() / name, RemovalScope::Everything),
              ActionOutcome::Done)
        << Said(host);
    std::string notes;
    for (const auto& m : host.said) {
      if (m.icon == Icon::Warning) notes += m.text + "\n";
    }
    return notes;
  }
  // The archives changed by other means than the tool.
  void Write(const Archives& archives) {
    game.WithMainArchive(archives.main).WithLanguageArchive("eng", archives.eng);
  }
  const std::filesystem::path& Root() const { return game.Root(); }
  void Remove(const std::string& name) {
    RecordingHost host;
    EXPECT_EQ(UninstallPackage(cycle, host, game.Installed() / name, RemovalScope::Everything),
              ActionOutcome::Done)
        << Said(host);
    // Nothing changed behind the tool's back: nothing to leave and name.
    for (const auto& m : host.said) EXPECT_NE(m.icon, Icon::Warning) << m.text;
  }
  Archives Now() const {
    const auto asset = game.Assets() / "x.pkg";
    return {MembersByBaseName(DecodeArchiveFile(game.MainArchive())),
            MembersByBaseName(DecodeArchiveFile(game.LanguageArchive("eng"))),
            std::filesystem::exists(asset) ? ReadBytes(asset) : Archives::kNoAsset};
  }
  // The character sorter gives the items of its list, in list order, the IDs given.
  void SortIds(const std::vector<std::string>& ids) {
    RecordingHost host;
    CharacterList list;
    list.Load(cycle);
    ASSERT_EQ(list.Items().size(), ids.size());
    std::vector<std::string> names;
    for (const auto& item : list.Items()) names.push_back(ItemName(item));
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t at = 0;
      while (ItemName(list.Items()[at]) != names[i]) ++at;
      ASSERT_EQ(list.Edit(at, ids[i], host), EditResult::Changed);
    }
    ASSERT_EQ(list.Save(cycle, host), ActionOutcome::Done);
  }
  static std::string ShippedX(const std::string& package) { return "x of " + package; }
  std::vector<InstallRecord> Records() const { return ReadAllRecords(game.Game()); }

 private:
  static std::string Said(const RecordingHost& host) {
    std::string text;
    for (const auto& m : host.said) text += m.text + "\n";
    return text;
  }
  GameBuilder game;
  ArchiveCycle cycle{game.Game()};
};

std::string PackageName(std::size_t i) { return "P" + std::to_string(i) + ".ini"; }

// The archives with only the packages of indexes installed, in that order.
Archives Alone(const Archives& start, const std::vector<std::string>& packages,
               const std::vector<std::size_t>& indexes) {
  Game fresh(start);
  for (const std::size_t i : indexes) fresh.Install(PackageName(i), packages[i]);
  return fresh.Now();
}

// The same from the package's lines applied to the archives in memory, as the install
// applies them, without a game folder, a record or a commit: the model's quick fresh run.
Archives AppliedInMemory(const Archives& start, const std::vector<std::string>& packages,
                         const std::vector<std::size_t>& indexes) {
  ArchiveImage main =
      ArchiveImage::Decode(BuildContainer(BuildPlainArchive(SampleHeader(), start.main)), "main");
  ArchiveImage eng =
      ArchiveImage::Decode(BuildContainer(BuildPlainArchive("LOCALIZED", start.eng)), "eng");
  Archives now = start;
  for (const std::size_t i : indexes) {
    const Package package = ParsePackage(PackageName(i), packages[i]);
    const MemberFinder inMain = MembersOf(main), inEng = MembersOf(eng);
    for (std::size_t n = 0; n < package.ini.size(); ++n) {
      EXPECT_EQ(ApplyEditLine(inMain, package.ini[n].Fields()), ActionOutcome::Done);
      if (n == 0 && !package.createSectionFields.empty()) {
        EXPECT_EQ(CreateSections(inMain, package.createSectionFields), ActionOutcome::Done);
      }
    }
    if (!package.ini.empty() && !package.addIdNames.empty()) {
      AssignContentIds(*main.Member("mk9game.ini"), package.addIdNames);
    }
    if (!package.files.empty()) now.asset = Game::ShippedX(PackageName(i));
    EXPECT_EQ(package.languages[0].code, "eng");
    for (const auto& line : package.languages[0].lines) {
      EXPECT_EQ(line.kind == EditKind::AnchoredDirective ? ApplyAnchoredLine(inEng, line.Fields())
                                                         : ApplyEditLine(inEng, line.Fields()),
                ActionOutcome::Done);
    }
  }
  for (auto& [name, data] : now.main) data = main.StoredMember(name).value_or("(none)");
  for (auto& [name, data] : now.eng) data = eng.StoredMember(name).value_or("(none)");
  return now;
}

using FreshRun = Archives (*)(const Archives&, const std::vector<std::string>&,
                              const std::vector<std::size_t>&);

// Installs every package in order, removes them in the order given, and after each
// removal compares with a fresh run of the remaining packages in their order.
void InstallAndRemove(const Archives& start, const std::vector<std::string>& packages,
                      const std::vector<std::size_t>& removals, FreshRun fresh = Alone) {
  Game game(start);
  for (std::size_t i = 0; i < packages.size(); ++i) game.Install(PackageName(i), packages[i]);
  if (fresh != Alone) {
    // The quick run is the install's own: with every package in, the two agree exactly.
    std::vector<std::size_t> all(packages.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    EXPECT_EQ(game.Now(), fresh(start, packages, all));
  }
  std::vector<std::size_t> remaining(packages.size());
  for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
  for (const std::size_t gone : removals) {
    SCOPED_TRACE("after removing " + PackageName(gone));
    game.Remove(PackageName(gone));
    std::erase(remaining, gone);
    if (remaining.empty()) {
      EXPECT_EQ(game.Now(), start);
    } else {
      EXPECT_EQ(WithoutIdNumbers(game.Now()), WithoutIdNumbers(fresh(start, packages, remaining)));
    }
  }
}

const std::string kMk9 = "[Anchor]\r\nk=v\r\n\r\n[Player.DownloadContentID]\r\nChar_A=1000";
const std::string kMenus = "[MainMenu]\r\nStart=Go\r\nQuit=Quit";

struct OverlapCase {
  const char* name;
  std::string aIni;
  std::vector<std::string> packages;  // installed in this order
  std::vector<std::size_t> removals;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class Overlaps : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(Overlaps, EndAsTheRemainingPackagesAlone) {
  const OverlapCase& c = GetParam();
  InstallAndRemove(StartOf(c.aIni, kMk9, kMenus), c.packages, c.removals);
}

std::string Ini(const std::string& lines) { return "[ini]\r\n" + lines; }
std::string Eng(const std::string& lines) { return "[eng]\r\n" + lines; }

INSTANTIATE_TEST_SUITE_P(
    Cases, Overlaps,
    ::testing::Values(
        // A package above keeps its line when the one below, which had the same line
        // by another kind of edit, goes.
        OverlapCase{"SetThenAppendOfTheSameLine",
                    "[S1]\r\nk1=base3",
                    {Ini("line1=a.ini|S1|k1|v|1\r\n"), Ini("line1=a.ini|S1|k1|v|0\r\n")},
                    {0, 1}},
        OverlapCase{"AppendThenSetOfTheSameLine",
                    "[S1]\r\nk1=base3",
                    {Ini("line1=a.ini|S1|k1|v|0\r\n"), Ini("line1=a.ini|S1|k1|v|1\r\n")},
                    {0, 1}},
        OverlapCase{"SetThenAppendInALocalizedArchive",
                    "",
                    {Eng("line1=Menus.eng|MainMenu|Start|Go!|1\r\n"),
                     Eng("line1=Menus.eng|MainMenu|Start|Go!|0\r\n")},
                    {0, 1}},
        // A header that the package below made for its placeholder goes with it.
        OverlapCase{"PlaceholderHeaderOfACreateSection",
                    "[S1]\r\nk1=base3",
                    {Ini("line1=a.ini|S1|k1|v|1\r\nCreateSection=NoSuch|N0\r\n"),
                     Ini("line1=mk9game.ini|Anchor|k2|v|1\r\n")},
                    {0, 1}},
        OverlapCase{"PlaceholderHeaderOfAnAnchoredLine",
                    "",
                    {Eng("line1=Menus.eng|Extras|G|g|Nowhere|2\r\n"),
                     Eng("line1=Menus.eng|MainMenu|Start|Go2|1\r\n")},
                    {0, 1}},
        OverlapCase{"PlaceholderSectionThatAnotherPackageFilled",
                    "",
                    {Eng("line1=Menus.eng|Extras|G|g|Nowhere|2\r\n"),
                     Eng("line1=Menus.eng|Nowhere|x|1|1\r\n")},
                    {0, 1}},
        // Three packages on one member.
        OverlapCase{"ThreeOnOneMemberLeaveNoEmptySection",
                    "p=g",
                    {Ini("line1=a.ini|S1|k2|v1|0\r\n"), Ini("line1=a.ini|S1|p|v2|1\r\n"),
                     Ini("line1=a.ini|S1|+Path|v3|0\r\n")},
                    {0, 2, 1}},
        OverlapCase{"ThreeOnOneMemberLeaveNoOldValue",
                    "k1=g",
                    {Ini("line1=a.ini|N1|k2|v666|0\r\n"), Ini("line1=a.ini|S0|p|v2|1\r\n"),
                     Ini("line1=a.ini|N1|k2|v431|1\r\n")},
                    {0, 1, 2}},
        OverlapCase{"FourOnOneKeyRemovedFromTheMiddle",
                    "[S1]\r\nk=g",
                    {Ini("line1=a.ini|S1|k|1|1\r\n"), Ini("line1=a.ini|S1|k|2|1\r\n"),
                     Ini("line1=a.ini|S1|k|3|0\r\n"), Ini("line1=a.ini|S1|k|4|1\r\n")},
                    {1, 2, 0, 3}},
        // The package that goes changed no byte of the member: the records above it
        // are made anew the same, the one directly above it standing on the game.
        OverlapCase{"FirstOfThreeChangedNothing",
                    "[S1]\r\nk1=v",
                    {Ini("line1=a.ini|S1|k1|v|1\r\n"), Ini("line1=a.ini|S1|k2|w|1\r\n"),
                     Ini("line1=a.ini|S1|k1|x|1\r\n")},
                    {0, 2, 1}},
        OverlapCase{"ThreeShipOneAsset",
                    "",
                    {"[Files]\r\nline1=x.pkg\r\n", "[Files]\r\nline1=x.pkg\r\n",
                     "[Files]\r\nline1=x.pkg\r\n"},
                    {1, 2, 0}},
        // What the order decides: the remaining packages in the order they were
        // installed. A second "CreateSection" of a section still empty adds a second
        // header; with the first package gone, it is the only one.
        OverlapCase{"CreateSectionOfASectionAnotherPackageMade",
                    "",
                    {Ini("line1=a.ini|S1|k|1|1\r\nCreateSection=Anchor|N0\r\n"),
                     Ini("line1=a.ini|S1|j|1|1\r\nCreateSection=Anchor|N0\r\n")},
                    {0, 1}},
        OverlapCase{"CreateSectionOfASectionAnotherPackageMadeLastGoesFirst",
                    "",
                    {Ini("line1=a.ini|S1|k|1|1\r\nCreateSection=Anchor|N0\r\n"),
                     Ini("line1=a.ini|S1|j|1|1\r\nCreateSection=Anchor|N0\r\n")},
                    {1, 0}},
        // A set changes the first line of its key as the remaining packages left it.
        OverlapCase{"SetOnAKeyWithSeveralLines",
                    "[S1]\r\nk=1",
                    {Ini("line1=a.ini|S1|k|2|0\r\n"), Ini("line1=a.ini|S1|k|3|1\r\n")},
                    {0, 1}},
        OverlapCase{"AppendOfALineASetBelowHadChanged",
                    "[S1]\r\nk=1\r\nk=2",
                    {Ini("line1=a.ini|S1|k|9|1\r\n"), Ini("line1=a.ini|S1|k|1|0\r\n")},
                    {0, 1}},
        OverlapCase{"ContentIdsOfThreePackages",
                    "",
                    {Ini("line1=a.ini|S|k|1|1\r\nAddID=Char_B|Gamma\r\n"),
                     Ini("line1=a.ini|S|k|2|1\r\nAddID=Char_C|Char_B\r\n"),
                     Ini("line1=a.ini|S|k|3|1\r\nAddID=Gamma|Char_D\r\n")},
                    {0, 2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A content ID keeps its number when a package below goes, whatever a fresh install
// would give it now.
TEST(OverlapRule, ContentIdsKeepTheirNumbers) {
  const Archives start = StartOf("", kMk9, kMenus);
  Game game(start);
  game.Install("P0.ini", Ini("line1=a.ini|S|k|1|1\r\nAddID=Gamma\r\n"));
  game.Install("P1.ini", Ini("line1=a.ini|S|k|2|1\r\nAddID=Delta\r\n"));
  game.Remove("P0.ini");
  const std::string mk9 = game.Now().main[1].second;
  EXPECT_NE(mk9.find("Char_A=1000\r\nDelta=3000"), std::string::npos) << mk9;
  EXPECT_EQ(mk9.find("Gamma"), std::string::npos) << mk9;
}

// mk9game.ini cut into its content ID table, as name=ID entries in sorted order, and
// the rest, where each entry line of the table stands as "#".
std::pair<std::string, std::vector<std::string>> TableAndRest(const std::string& data) {
  std::string rest;
  std::vector<std::string> table;
  bool inTable = false;
  for (std::size_t start = 0; start < data.size();) {
    std::size_t end = data.find('\n', start);
    end = end == std::string::npos ? data.size() : end + 1;
    const std::string line = data.substr(start, end - start);
    start = end;
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r' ||
                          line[length - 1] == '\0')) {
      --length;
    }
    if (line.starts_with("[")) inTable = line.starts_with("[Player.DownloadContentID]");
    if (inTable && line.find('=') < length) {
      table.push_back(line.substr(0, length));
      rest += "#" + line.substr(length);
    } else {
      rest += line;
    }
  }
  std::sort(table.begin(), table.end());
  return {rest, table};
}

// After a save of the character sorter, packages on mk9game.ini still come off in any
// order: the member holds what the remaining packages alone would make of it, and its
// table the IDs the sorter gave; with every package gone, the game's table as saved.
TEST(OverlapSorter, PackagesUnderASavedTableComeOffInAnyOrder) {
  const std::vector<std::string> packages = {
      Ini("line1=mk9game.ini|Anchor|k|1|1\r\nCreateSection=Anchor|N0\r\nAddID=Char_B|Gamma\r\n"),
      Ini("line1=mk9game.ini|S1|p|v|1\r\nline2=mk9game.ini|Anchor|k|2|1\r\n"
          "AddID=Char_C|Char_B\r\n"),
      Ini("line1=mk9game.ini|S1|+Path|v3|0\r\nline2=mk9game.ini|N0|x|1|1\r\n"
          "AddID=Gamma|Char_D\r\n")};
  const Archives start = StartOf("[S1]\r\nk1=g", kMk9 + "\r\n", kMenus);
  std::vector<std::size_t> order = {0, 1, 2};
  do {
    std::string described = "removed in the order";
    for (const auto r : order) described += " " + std::to_string(r);
    SCOPED_TRACE(described);
    Game game(start);
    for (std::size_t i = 0; i < packages.size(); ++i) game.Install(PackageName(i), packages[i]);
    // The list is Char_A, Char_B, Gamma, Char_C, Char_B_... in ID order: reversed.
    const auto ids = TableAndRest(game.Now().main[1].second).second;
    std::vector<std::string> given;
    for (std::size_t i = 0; i < ids.size(); ++i) given.push_back(std::to_string(900 - 100 * i));
    game.SortIds(given);
    std::map<std::string, std::string> saved;  // name -> ID, as the save wrote them
    for (const auto& entry : TableAndRest(game.Now().main[1].second).second) {
      saved[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    ASSERT_EQ(saved.size(), ids.size());
    std::vector<std::size_t> remaining = {0, 1, 2};
    for (const std::size_t gone : order) {
      SCOPED_TRACE("after removing " + PackageName(gone));
      game.Remove(PackageName(gone));
      std::erase(remaining, gone);
      Archives now = game.Now();
      Archives alone = AppliedInMemory(start, packages, remaining);
      auto [rest, table] = TableAndRest(now.main[1].second);
      auto [aloneRest, aloneTable] = TableAndRest(alone.main[1].second);
      EXPECT_EQ(rest, aloneRest);
      for (auto& entry : aloneTable) {
        const std::string name = entry.substr(0, entry.find('='));
        ASSERT_TRUE(saved.count(name)) << entry;
        entry = name + "=" + saved[name];
      }
      std::sort(aloneTable.begin(), aloneTable.end());
      EXPECT_EQ(table, aloneTable);
      now.main.pop_back();
      alone.main.pop_back();
      EXPECT_EQ(now, alone);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// "owner" names, after every removal, the packages whose changes of the key are not
// changed again by a package above: a line found as it was is no change.
TEST(OverlapOwner, FollowsTheKeyThroughRemovals) {
  const Archives start = StartOf("[S1]\r\nk1=base3", kMk9, kMenus);
  Game game(start);
  const char* lines[] = {"a.ini|S1|k1|a|1", "a.ini|S1|k1|b|1", "a.ini|S1|k1|c|1",
                         "a.ini|S1|k1|c|0"};
  for (std::size_t i = 0; i < 4; ++i) {
    game.Install(PackageName(i), Ini("line1=" + std::string(lines[i]) + "\r\n"));
  }
  auto owners = [&] {
    std::string text;
    for (const auto& owner : OwnersOf(game.Records(), "coalesced.ini:a.ini:S1:k1"))
      text += owner.substr(0, owner.find('\t')) + " " + owner.substr(owner.rfind('\t') + 1) + "\n";
    return text;
  };
  EXPECT_EQ(owners(), "P2.ini = c, was b, taken over from P1.ini\n");
  game.Remove("P2.ini");  // P3's line now is a line of its own, after P1's value
  EXPECT_EQ(owners(), "P3.ini k1=c, added\nP1.ini = b, was a, taken over from P0.ini\n");
  game.Remove("P0.ini");
  EXPECT_EQ(owners(), "P3.ini k1=c, added\nP1.ini = b, was base3\n");
  game.Remove("P1.ini");
  EXPECT_EQ(owners(), "P3.ini k1=c, added\n");
}

// Records written by the first version of the record format, with no "apply" lines,
// are still removed as that version removed them, in either order.
TEST(OverlapOldRecords, AreRemovedEditByEdit) {
  const std::vector<std::string> packages = {Ini("line1=a.ini|S1|k1|v|1\r\nAddID=Gamma\r\n"),
                                             Ini("line1=a.ini|S1|k2|w|1\r\nAddID=Delta\r\n")};
  for (const std::size_t first : {0u, 1u}) {
    SCOPED_TRACE("removed first: " + PackageName(first));
    const Archives start = StartOf("[S1]\r\nk1=base3", kMk9, kMenus);
    Game game(start);
    for (std::size_t i = 0; i < 2; ++i) game.Install(PackageName(i), packages[i]);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto path = game.Root() / "dlc" / ".orvane" / (PackageName(i) + ".record");
      std::string text = ReadBytes(path);
      ASSERT_TRUE(text.starts_with("orvane install record 2\n"));
      text.replace(0, 24, "orvane install record 1\n");
      std::string old;
      for (const auto& line : SplitKeepingEmpty(text, '\n')) {
        if (!line.starts_with("apply\t")) old += line + "\n";
      }
      old.pop_back();
      WriteBytes(path, old);
    }
    game.Remove(PackageName(first));
    EXPECT_EQ(WithoutIdNumbers(game.Now()), WithoutIdNumbers(Alone(start, packages, {1 - first})));
    game.Remove(PackageName(1 - first));
    EXPECT_EQ(game.Now(), start);
  }
}

// A member changed without the tool under three packages: the removal of the middle
// one goes edit by edit, leaves the change, and says what it left.
TEST(OverlapOutsideChange, IsLeftAndNamed) {
  const Archives start = StartOf("[S1]\r\nk1=base3", kMk9, kMenus);
  Game game(start);
  const char* lines[] = {"a.ini|S1|k1|v0|1", "a.ini|S1|k2|v1|1", "a.ini|S1|k1|v2|1"};
  for (std::size_t i = 0; i < 3; ++i) {
    game.Install(PackageName(i), Ini("line1=" + std::string(lines[i]) + "\r\n"));
  }
  Archives changed = game.Now();
  std::string& a = changed.main[0].second;
  ASSERT_NE(a.find("k2=v1"), std::string::npos) << a;
  a.replace(a.find("k2=v1"), 5, "k2=hand");
  game.Write(changed);
  const std::string notes = game.RemoveLeaving(PackageName(1));
  EXPECT_NE(notes.find("coalesced.ini:a.ini:S1:k2"), std::string::npos) << notes;
  EXPECT_EQ(game.Now().main[0].second, a);
}

// Random packages that overlap on members, sections, keys, lines and content IDs.
class Model {
 public:
  explicit Model(unsigned seed) : rng_(seed) {}

  Archives Start() {
    const std::string aInis[] = {"",
                                 "p=g",
                                 "k1=g",
                                 "[S1]\r\nk1=base3",
                                 "[S0]\r\np=g\r\n\r\n[S1]\r\nk1=g\r\nk1=h\r\n",
                                 "[S1]\r\n\r\n[N1]\r\nk2=x"};
    const std::string mk9s[] = {kMk9, "[Player.DownloadContentID]\r\n\r\n[Anchor]\r\n",
                                "[Anchor]\r\n[NoSuch]\r\nx=1\r\n[Player.DownloadContentID]"};
    const std::string menus[] = {kMenus, "[MainMenu]\r\n\r\n[Nowhere]\r\nx=1"};
    Archives start = StartOf(Pick(aInis), Pick(mk9s), Pick(menus));
    if (Below(2) == 0) start.asset = "the game's x";
    return start;
  }

  std::string Package() {
    std::string text = Below(3) == 0 ? "[Files]\r\nline1=x.pkg\r\n" : "";
    const std::size_t ini = Below(4);
    if (ini > 0) {
      text += "[ini]\r\n";
      for (std::size_t i = 0; i < ini; ++i) {
        const char* members[] = {"a.ini", "a.ini", "mk9game.ini"};
        const char* sections[] = {"S0", "S1", "N1", "Anchor", "NoSuch"};
        const char* keys[] = {"k1", "k2", "p", "+Path", "K1"};
        const char* values[] = {"v", "v1", "V", "g", "base3"};
        const char* flags[] = {"1", "1", "0", "2"};
        text += "line" + std::to_string(i + 1) + "=" + Pick(members) + "|" + Pick(sections) + "|" +
                Pick(keys) + "|" + Pick(values) + "|" + Pick(flags) + "\r\n";
      }
      if (Below(3) == 0) {
        const char* anchors[] = {"Anchor", "NoSuch", "N1"};
        const char* made[] = {"N0", "N1", "Anchor", "NoSuch"};
        text += std::string("CreateSection=") + Pick(anchors) + "|" + Pick(made);
        if (Below(2) == 0) text += std::string("|") + Pick(made);
        text += "\r\n";
      }
      if (Below(3) == 0) {
        const char* names[] = {"Char_A", "Char_B", "Gamma", "Delta"};
        text += std::string("AddID=") + Pick(names);
        if (Below(2) == 0) text += std::string("|") + Pick(names);
        text += "\r\n";
      }
    }
    const std::size_t eng = ini == 0 ? 1 + Below(2) : Below(3);
    if (eng > 0) {
      text += "[eng]\r\n";
      for (std::size_t i = 0; i < eng; ++i) {
        const char* sections[] = {"MainMenu", "Extras", "Nowhere"};
        const char* keys[] = {"Start", "G", "x"};
        const char* values[] = {"Go", "g", "1"};
        const char* anchors[] = {"MainMenu", "Nowhere", "Credits"};
        std::string line = std::string("Menus.eng|") + Pick(sections) + "|" + Pick(keys) + "|" +
                           Pick(values) + "|";
        const std::size_t kind = Below(3);
        line += kind == 0 ? "1" : kind == 1 ? "0" : std::string(Pick(anchors)) + "|2";
        text += "line" + std::to_string(i + 1) + "=" + line + "\r\n";
      }
    }
    return text;
  }

  std::vector<std::size_t> Order(std::size_t n) {
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng_);
    return order;
  }
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

 private:
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  std::mt19937 rng_;
};

// Four blocks of 60 seeds. Under Wine each action costs several times as much: the
// Windows run takes the first trials of each block, the same seeds.
constexpr unsigned kSeedsPerBlock = 60;
#ifdef _WIN32
constexpr unsigned kTrialsPerBlock = 15;
#else
constexpr unsigned kTrialsPerBlock = 60;
#endif

class RandomOverlaps : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomOverlaps, EndAsTheRemainingPackagesAlone) {
  const unsigned first = GetParam() * kSeedsPerBlock;
  for (unsigned trial = first; trial < first + kTrialsPerBlock; ++trial) {
    Model model(trial);
    const Archives start = model.Start();
    std::vector<std::string> packages(2 + model.Below(3));
    for (auto& p : packages) p = model.Package();
    const auto removals = model.Order(packages.size());
    std::string described = "trial " + std::to_string(trial) + ", removed in the order";
    for (const auto r : removals) described += " " + std::to_string(r);
    for (std::size_t i = 0; i < packages.size(); ++i)
      described += "\n" + PackageName(i) + ":\n" + packages[i];
    SCOPED_TRACE(described);
    InstallAndRemove(start, packages, removals, AppliedInMemory);
    if (HasFailure()) return;  // one trial's report is enough to go on
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, RandomOverlaps, ::testing::Range(0u, 4u));

}  // namespace
}  // namespace orvane::test
