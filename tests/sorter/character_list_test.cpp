/*
 * Tests how CharacterList loads, edits and saves the table of character IDs, using a real archive
 * in a temporary folder. A typical test writes an archive, loads it through ArchiveCycle, edits an
 * item, saves, and reads the file back. The table has lines of the form name=ID, while the list
 * holds ID=name with the ID padded to ten digits, so expected values change form between the two.
 * RecordingHost collects the messages shown, and tests of a refused save also compare the
 * archive's bytes before and after.
 */
#include "sorter/character_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/folder_lock.h"
#include "profile/profile.h"
#include "support/archive_builder.h"
#include "support/game_builder.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;

using Items = std::vector<std::string>;

// The table as the lines of [Player.DownloadContentID] in "mk9game.ini".
std::string Mk9Game(const Items& table) {
  std::string text = "[DefaultPlayer]\r\nName=Player\r\n[Player.DownloadContentID]\r\n";
  for (const auto& line : table) text += line + "\r\n";
  return text + "[Engine.Tail]\r\nKeep=this\r\n";
}

class SorterTest : public ::testing::Test {
 protected:
  SorterTest() : cycle(GameFolder(dir.path())) {
    std::filesystem::create_directories(dir.path() / "dlc");
  }

  std::filesystem::path Archive() const { return dir.path() / "config" / "coalesced.ini"; }

  // mk9game.ini stands between two other members, so a table that changes length also shows
  // whether its neighbours survive. Writing again after a load plays the part of an outside
  // change.
  void WriteArchive(const Items& table) {
    test::WriteContainerArchive(Archive(), test::SampleHeader(),
                                {{"aaa_engine.ini", "[Core]\r\nA=1\r\n"},
                                 {"mk9game.ini", Mk9Game(table)},
                                 {"zzz_input.ini", "[Keys]\r\nJump=Space\r\n"}});
  }

  // The table in the game's archive now, entries joined by NUL.
  std::string TableInArchive() const {
    return ReadIniSectionIn(test::MemberOf(Archive(), "mk9game.ini"), kContentIdSection);
  }

  // An edit can move items, so look the index up afresh before using it. The whole name must
  // match: "Alpha" does not find "Alpha_B".
  std::size_t IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < list.Items().size(); ++i) {
      if (ItemName(list.Items()[i]) == name) return i;
    }
    ADD_FAILURE() << "no item " << name;
    return 0;
  }

  // Members are built in this order and destroyed in reverse: cycle needs the path of dir, and the
  // folder must outlast it.
  test::TempDir dir;
  ArchiveCycle cycle;
  CharacterList list;
  test::RecordingHost host;
};

struct LoadCase {
  const char* what;
  Items table;
  Items items;
};

TEST_F(SorterTest, LoadListsTheTableInIdOrder) {
  // Padding makes text order agree with number order: unpadded, "2000000000" would sort before
  // "7". In the letter-case row a plain byte comparison would put C first.
  const std::vector<LoadCase> cases = {
      {"example",
       {"Alpha=2003", "Alpha_B=1002", "Beta=1000"},
       {"0000001000=Beta", "0000001002=Alpha_B", "0000002003=Alpha"}},
      {"ten digits stay as they are",
       {"Big=2000000000", "Small=7"},
       {"0000000007=Small", "2000000000=Big"}},
      {"longer IDs are not cut", {"Long=12345678901"}, {"12345678901=Long"}},
      {"equal IDs stand together",
       {"A=5", "B=9", "C=5"},
       {"0000000005=A", "0000000005=C", "0000000009=B"}},
      {"equal IDs by name, letter case ignored",
       {"b=5", "C=5", "a=5"},
       {"0000000005=a", "0000000005=b", "0000000005=C"}},
      {"an empty ID is all zeros", {"E=", "F=1"}, {"0000000000=E", "0000000001=F"}},
      {"text after a second = is dropped", {"N=12=x"}, {"0000000012=N"}},
      {"empty section", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteArchive(c.table);
    // The same list serves all rows, so Load must replace what it held. The empty section comes
    // last, after a row that left one item.
    list.Load(cycle);
    EXPECT_EQ(list.Items(), c.items);
  }
}

TEST_F(SorterTest, LoadOfAMissingSectionOrBrokenTable) {
  test::WriteContainerArchive(Archive(), test::SampleHeader(),
                              {{"mk9game.ini", "[DefaultPlayer]\r\nName=P\r\n"}});
  list.Load(cycle);
  EXPECT_TRUE(list.Items().empty());

  // Saving could not keep a line without "=", so such a table is not offered for editing.
  WriteArchive({"Alpha=1000", "Broken"});
  // The well-formed Alpha line comes first, so the empty list below shows that a failed load keeps
  // no part of the table.
  EXPECT_THROW(list.Load(cycle), Error);
  EXPECT_TRUE(list.Items().empty());

  std::filesystem::remove(Archive());
  EXPECT_THROW(list.Load(cycle), Error);
}

struct EditCase {
  const char* answer;
  EditResult result;
  Items items;  // after the edit of Beta
};

TEST_F(SorterTest, EditGivesTheItemItsNewPlace) {
  const Items before = {"0000001000=Beta", "0000001002=Alpha_B", "0000002003=Alpha"};
  // An answer is judged by value, not length: spaces around it are dropped, and eleven digits
  // meaning 5 pass. 2147483647 is the largest signed 32-bit value, and the next number is refused;
  // twenty nines overflow even 64 bits, so the check must not wrap. A blank answer changes nothing
  // and shows no message.
  const std::vector<EditCase> cases = {
      {"3000", EditResult::Changed, {"0000001002=Alpha_B", "0000002003=Alpha", "0000003000=Beta"}},
      {"5", EditResult::Changed, {"0000000005=Beta", "0000001002=Alpha_B", "0000002003=Alpha"}},
      {" 7 ", EditResult::Changed, {"0000000007=Beta", "0000001002=Alpha_B", "0000002003=Alpha"}},
      {"2147483647",
       EditResult::Changed,
       {"0000001002=Alpha_B", "0000002003=Alpha", "2147483647=Beta"}},
      {"00000000005",
       EditResult::Changed,
       {"0000000005=Beta", "0000001002=Alpha_B", "0000002003=Alpha"}},
      {"", EditResult::Unchanged, before},
      {"   ", EditResult::Unchanged, before},
      {"abc", EditResult::Refused, before},
      {"-5", EditResult::Refused, before},
      {"+5", EditResult::Refused, before},
      {"1.5", EditResult::Refused, before},
      {"2147483648", EditResult::Refused, before},
      {"99999999999999999999", EditResult::Refused, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // An accepted answer moves Beta, so each row starts from a fresh archive and load.
    WriteArchive({"Alpha=2003", "Alpha_B=1002", "Beta=1000"});
    list.Load(cycle);
    host.said.clear();
    EXPECT_EQ(list.Edit(IndexOf("Beta"), c.answer, host), c.result);
    EXPECT_EQ(list.Items(), c.items);
    if (c.result == EditResult::Refused) {
      ASSERT_EQ(host.said.size(), 1u);
      EXPECT_EQ(host.said[0].text,
                "The ID number for Beta must be a whole number from 0 to 2147483647.");
      EXPECT_EQ(host.said[0].icon, Icon::Warning);
    } else {
      EXPECT_TRUE(host.said.empty());
    }
  }
}

TEST_F(SorterTest, InputBoxPromptAndPreset) {
  WriteArchive({"Alpha_B=1002", "Zero=0", "Big=2000000000"});
  list.Load(cycle);
  EXPECT_EQ(EditPrompt(list.Items()[IndexOf("Alpha_B")]),
            "Enter Your new ID Number for Alpha_B:  ");
  // The preset drops the padding but keeps at least one digit: ID 0 is offered as "0", and the
  // zeros at the end of 2000000000 stay.
  EXPECT_EQ(list.EditPreset(IndexOf("Alpha_B")), "1002");
  EXPECT_EQ(list.EditPreset(IndexOf("Zero")), "0");
  EXPECT_EQ(list.EditPreset(IndexOf("Big")), "2000000000");
}

// line counts from 1 in the sorted list and points at the second item of the first equal pair;
// quoted is that item as the list holds it.
struct DuplicateCase {
  const char* what;
  Items table;
  const char* editName;  // nullptr: no edit
  const char* answer;
  int line;
  const char* quoted;
};

TEST_F(SorterTest, DuplicatesAreRefusedAndTheArchiveIsUntouched) {
  const std::vector<DuplicateCase> cases = {
      {"first two", {"A=1000", "B=1000", "C=2000"}, nullptr, nullptr, 2, "0000001000=B"},
      {"later pair", {"A=1", "B=2", "C=2", "D=3", "E=3"}, nullptr, nullptr, 3, "0000000002=C"},
      {"zero-padded answer", {"A=5", "B=9"}, "B", "0000000005", 2, "0000000005=B"},
      {"answer with more zeros", {"A=5", "B=9"}, "B", "00000000005", 2, "0000000005=B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteArchive(c.table);
    const std::string archiveBefore = test::ReadBytes(Archive());
    list.Load(cycle);
    if (c.editName != nullptr) {
      // Edit accepts an ID that is already taken; the refusal comes from Save.
      ASSERT_EQ(list.Edit(IndexOf(c.editName), c.answer, host), EditResult::Changed);
    }
    EXPECT_EQ(list.DuplicateCheck(), c.line);
    host.said.clear();
    EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Halted);
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].title, "Duplicate IDs Found");
    EXPECT_EQ(host.said[0].icon, Icon::Warning);
    EXPECT_EQ(host.said[0].text, "Error!  Duplicate ID Number found on line " +
                                         std::to_string(c.line) + "\r\n\"" + c.quoted +
                                         "\"\r\n\r\nList Not Saved!");
    EXPECT_EQ(test::ReadBytes(Archive()), archiveBefore);
  }
}

// 0 means no duplicate and cannot be mistaken for a line, since lines start at 1. An empty list
// gives 0 too, so this result alone does not tell whether a list can be saved.
TEST_F(SorterTest, DuplicateCheckOfDistinctIds) {
  WriteArchive({"A=1", "B=2", "C=3"});
  list.Load(cycle);
  EXPECT_EQ(list.DuplicateCheck(), 0);
  WriteArchive({});
  list.Load(cycle);
  EXPECT_EQ(list.DuplicateCheck(), 0);
}

TEST_F(SorterTest, SaveWritesTheTableInIdOrderWithoutLeadingZeros) {
  WriteArchive({"Alpha=2003", "Alpha_B=1002", "Beta=1000"});
  list.Load(cycle);
  ASSERT_EQ(list.Edit(IndexOf("Beta"), "3000", host), EditResult::Changed);
  EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Done);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text, "IDs Saved!");
  EXPECT_EQ(host.said[0].title, kAppTitle);
  EXPECT_EQ(host.said[0].icon, Icon::None);
  // The s suffix keeps the whole literal; as a C string it would end at the first NUL.
  EXPECT_EQ(TableInArchive(), "Alpha_B=1002\0Alpha=2003\0Beta=3000"s);

  // The other members and the rest of mk9game.ini come through unchanged.
  const auto split =
      test::SplitPlainArchiveForTest(test::DecodeContainerForTest(test::ReadBytes(Archive())));
  ASSERT_EQ(split.entries.size(), 3u);
  EXPECT_EQ(ReadIniSectionIn(split.entries[0].second, "Core"), "A=1");
  EXPECT_EQ(ReadIniStringIn(split.entries[1].second, "Engine.Tail", "Keep", false), "this");
  EXPECT_EQ(ReadIniStringIn(split.entries[2].second, "Keys", "Jump", false), "Space");

  // A new load shows the list as it was saved, and a second save needs no reload.
  const Items saved = list.Items();
  CharacterList again;
  again.Load(cycle);
  EXPECT_EQ(again.Items(), saved);
  // After a save the written table must count as the loaded one; otherwise this second save would
  // be refused as if the archive had changed in between.
  ASSERT_EQ(list.Edit(IndexOf("Alpha"), "10", host), EditResult::Changed);
  EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Done);
  EXPECT_EQ(TableInArchive(), "Alpha=10\0Alpha_B=1002\0Beta=3000"s);
}

TEST_F(SorterTest, SaveOfAnEmptyListIsRefused) {
  WriteArchive({});
  const std::string archiveBefore = test::ReadBytes(Archive());
  list.Load(cycle);
  EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Halted);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].icon, Icon::Warning);
  EXPECT_NE(host.said[0].text.find("List Not Saved!"), std::string::npos);
  EXPECT_EQ(test::ReadBytes(Archive()), archiveBefore);
}

TEST_F(SorterTest, SaveStartsFromTheArchiveNotFromTheWorkArea) {
  WriteArchive({"A=1000", "B=2000"});
  list.Load(cycle);
  ASSERT_EQ(list.Edit(IndexOf("A"), "3000", host), EditResult::Changed);
  // Another action has used the work area since the load and left other files in it.
  cycle.ClearWorkArea();
  // If this file were packed, the archive would get a fourth member; the count of three below
  // rules that out.
  test::WriteBytes(dir.path() / "dlc" / "temp" / "stray.ini", "[X]\r\nY=1\r\n");
  EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Done);
  EXPECT_EQ(TableInArchive(), "B=2000\0A=3000"s);
  const auto split =
      test::SplitPlainArchiveForTest(test::DecodeContainerForTest(test::ReadBytes(Archive())));
  EXPECT_EQ(split.entries.size(), 3u);
}

// Writing the edited list over the changed table would drop C, which the list never saw. The
// refusal must leave both sides alone: the archive keeps its bytes and the list keeps 3000 for A.
TEST_F(SorterTest, SaveRefusesWhenTheTableChangedSinceTheLoad) {
  WriteArchive({"A=1000", "B=2000"});
  list.Load(cycle);
  ASSERT_EQ(list.Edit(IndexOf("A"), "3000", host), EditResult::Changed);
  // An install gave a new character an ID in the meantime.
  WriteArchive({"A=1000", "B=2000", "C=3000"});
  const std::string archiveBefore = test::ReadBytes(Archive());
  host.said.clear();
  EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Halted);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_NE(host.said[0].text.find("load the character list again"), std::string::npos);
  EXPECT_EQ(test::ReadBytes(Archive()), archiveBefore);
  // The edit is still there for the person to see.
  EXPECT_EQ(list.Items(), (Items{"0000002000=B", "0000003000=A"}));
}

// A held folder lock makes Save throw instead of returning Halted. The lock ends with the inner
// block, and the same list then saves without a new load.
TEST_F(SorterTest, SaveWaitsForNoOtherAction) {
  WriteArchive({"A=1000"});
  list.Load(cycle);
  const std::string archiveBefore = test::ReadBytes(Archive());
  {
    FolderLock busy(cycle.Game());
    EXPECT_THROW(static_cast<void>(list.Save(cycle, host)), Error);
  }
  EXPECT_EQ(test::ReadBytes(Archive()), archiveBefore);
  EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Done);
}

TEST_F(SorterTest, SaveRefusesAnIdThatIsNotANumber) {
  WriteArchive({"A=1000", "B=x7"});
  const std::string archiveBefore = test::ReadBytes(Archive());
  list.Load(cycle);
  EXPECT_EQ(list.Save(cycle, host), ActionOutcome::Halted);
  ASSERT_EQ(host.said.size(), 1u);
  EXPECT_EQ(host.said[0].text,
            "Error!  The ID on line 1 is not a whole number\r\n\"00000000x7=B\"\r\n\r\nList Not "
            "Saved!");
  EXPECT_EQ(test::ReadBytes(Archive()), archiveBefore);
}

}  // namespace
}  // namespace orvane
