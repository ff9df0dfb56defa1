/*
 * Pins down, byte for byte, what is left of an ini section after a removal takes lines out of it.
 * One call edits a member file on disk, one builds a section's remaining text from its entries,
 * and one takes names out of the content table of a document in memory. They share a rule: a
 * section left without entries keeps its header and gets the placeholder 1=1. Matches are made on
 * whole names, without regard to letter case.
 */
#include "removal/section_entry_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/profile.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The name field ends up in the test's name, where GoogleTest accepts letters, digits and
// underscores, so it must be one word and unique among the cases.
struct EntryCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  std::string after;
};

class RemoveSectionEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(RemoveSectionEntryTest, LeavesTheExpectedBytes) {
  const EntryCase& c = GetParam();
  TempDir dir;
  const Path member = dir.path() / "member.ini";
  WriteBytes(member, c.before);
  RemoveSectionEntry(member, c.section, c.key, c.value, LineBreakEntries::Keep);
  EXPECT_EQ(ReadBytes(member), c.after);
}

// A line goes when section, key and value all match in full, and then just the first such line:
// k=v does not match k=v2 or k=vv, and the second of two equal lines stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveSectionEntryTest,
    ::testing::Values(
        EntryCase{"OnlyLineLeavesPlaceholder", "[S]\r\nk=v\r\n[T]\r\nx=1\r\n", "S", "k", "v",
                  "[S]\r\n1=1\r\n[T]\r\nx=1\r\n"},
        EntryCase{"FirstOfTwoEqualLines", "[S]\r\na=1\r\nk=v\r\nb=2\r\nk=v\r\n", "S", "k", "v",
                  "[S]\r\na=1\r\nb=2\r\nk=v\r\n"},
        EntryCase{"LetterCaseIgnored", "[Sec]\r\nKey=Val\r\nz=9\r\n", "sEC", "key", "VAL",
                  "[Sec]\r\nz=9\r\n"},
        // A set whose key was given another value since, or spacing the package did not write.
        EntryCase{"OtherValueUntouched", "[S]\r\n  a = 1  \r\nk=v2", "S", "k", "v",
                  "[S]\r\n  a = 1  \r\nk=v2"},
        EntryCase{"PrefixIsNoMatch", "[S]\r\nk=vv\r\n", "S", "k", "v", "[S]\r\nk=vv\r\n"},
        EntryCase{"MissingSection", "[S]\r\nk=v", "T", "k", "v", "[S]\r\nk=v"},
        EntryCase{"OtherSectionsKeepTheirLines", "[A]\r\nk=v\r\n[B]\r\nk=v\r\n", "B", "k", "v",
                  "[A]\r\nk=v\r\n[B]\r\n1=1\r\n"},
        // A section created for an anchored line stays, holding the placeholder.
        EntryCase{"CreatedSectionKeepsHeader", "[P]\r\n1=1\r\n[New]\r\nk=v\r\n", "New", "k", "v",
                  "[P]\r\n1=1\r\n[New]\r\n1=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveSectionEntry, MissingMemberIsNotCreated) {
  TempDir dir;
  const Path member = dir.path() / "absent.ini";
  RemoveSectionEntry(member, "S", "k", "v", LineBreakEntries::Drop);
  EXPECT_FALSE(FileExists(member));
}

TEST(RemoveSectionEntry, DropsLineBreakEntriesOnlyWhenAsked) {
  TempDir dir;
  const Path member = dir.path() / "member.ini";
  // a=1, a line ended by a lone CR, b=2, then the package's line.
  WriteBytes(member, "[S]\r\na=1\r\n\rb=2\r\nk=v\r\n[T]\r\nt=1\r\n");
  RemoveSectionEntry(member, "S", "k", "v", LineBreakEntries::Drop);
  // Entries come back separated by zero bytes, so the length is given: 3 + 1 + 3 = 7. Without it
  // the expected string would end at the first zero byte, as "a=1".
  EXPECT_EQ(ReadIniSection(member, "S"), std::string("a=1\0b=2", 7));
  EXPECT_EQ(ReadIniSection(member, "T"), "t=1");
}

TEST(RemoveSectionEntry, ReadsLongSectionsWhole) {
  TempDir dir;
  const Path member = dir.path() / "member.ini";
  std::string text = "[Big]\r\n";
  std::string expected = "[Big]\r\n";
  // The shortest line, that of key0, takes 21 bytes with its break, so 3000 lines pass 63000. A
  // read that stopped at a smaller buffer would lose lines when the section is written back.
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "key" + std::to_string(i) + "=value number " + std::to_string(i);
    text += line + "\r\n";
    expected += line + "\r\n";
  }
  text += "pkg=line\r\n[After]\r\nx=1\r\n";
  expected += "[After]\r\nx=1\r\n";
  ASSERT_GT(text.size(), 40000u);
  WriteBytes(member, text);
  RemoveSectionEntry(member, "Big", "PKG", "Line", LineBreakEntries::Keep);
  EXPECT_EQ(ReadBytes(member), expected);
}

TEST(RemainingSectionText, Rules) {
  struct Case {
    std::vector<std::string> entries;
    bool drop;
    std::string text;
  };
  // Empty entries go under either setting. Drop also removes entries made only of break characters
  // and cuts a break inside an entry: "a=1\r\nx" becomes "a=1x", and the joined text has 4 + 1 + 3
  // = 8 bytes. Keep leaves "\r" as an entry of its own, giving 3 + 1 + 1 + 1 + 3 = 9.
  const std::vector<Case> cases = {
      {{"a=1", "", "b=2"}, false, std::string("a=1\0b=2", 7)},
      {{""}, false, "1=1"},
      {{}, true, "1=1"},
      {{"a=1", "\r", "b=2", ""}, true, std::string("a=1\0b=2", 7)},
      {{"a=1", "\r\n", "", "b=2"}, true, std::string("a=1\0b=2", 7)},
      {{"a=1", "\r", "b=2"}, false, std::string("a=1\0\r\0b=2", 9)},
      {{"\r", "\r\n", ""}, true, "1=1"},
      {{"a=1\r\nx", "b=2"}, true, std::string("a=1x\0b=2", 8)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        RemainingSectionText(c.entries, c.drop ? LineBreakEntries::Drop : LineBreakEntries::Keep),
        c.text);
  }
}

struct IdCase {
  const char* name;
  std::string before;
  std::vector<std::string> names;
  std::string after;
};

class RemoveContentIdsTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(RemoveContentIdsTest, LeavesTheExpectedBytes) {
  const IdCase& c = GetParam();
  IniDocument member(c.before);
  RemoveContentIds(member, c.names);
  EXPECT_EQ(member.Text(), c.after);
}

// abc also stands in [Other], where it has to survive: names are looked up in the content table
// alone.
const std::string kTable =
    "[Other]\r\nabc=5\r\n[Player.DownloadContentID]\r\nabc=1001\r\nX=2000\r\n";

// Each name takes out at most one entry. With a, A, a against A=1000, B=2000 and a=3000, two names
// use up both matches and the third finds none, so B stays. The number after the equals sign plays
// no part in the match, and the entries that stay are not renumbered.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveContentIdsTest,
    ::testing::Values(IdCase{"NameMatchedWithoutCase",
                             kTable,
                             {"Abc"},
                             "[Other]\r\nabc=5\r\n[Player.DownloadContentID]\r\nX=2000\r\n"},
                      IdCase{"AbsentNameChangesNothing",
                             "[Player.DownloadContentID]\r\n  abc = 1\r\n",
                             {"ab"},
                             "[Player.DownloadContentID]\r\n  abc = 1\r\n"},
                      IdCase{"LastNameLeavesPlaceholder",
                             kTable,
                             {"x", "ABC"},
                             "[Other]\r\nabc=5\r\n[Player.DownloadContentID]\r\n1=1\r\n"},
                      IdCase{"NameTwiceRemovesOneEntryEachTime",
                             "[Player.DownloadContentID]\r\nA=1000\r\nB=2000\r\na=3000\r\n",
                             {"a", "A", "a"},
                             "[Player.DownloadContentID]\r\nB=2000\r\n"},
                      IdCase{"EntryWithoutEqualsSign",
                             "[Player.DownloadContentID]\r\nlone\r\nY=1\r\n",
                             {"LONE"},
                             "[Player.DownloadContentID]\r\nY=1\r\n"},
                      IdCase{"NumbersOfOthersUnchanged",
                             "[Player.DownloadContentID]\r\nA=1000\r\nA_B=1002\r\nC=3002\r\n",
                             {"A_B"},
                             "[Player.DownloadContentID]\r\nA=1000\r\nC=3002\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
