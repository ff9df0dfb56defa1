/*
 * Pins the plain archive format from both sides: how bytes are split into files in a work folder,
 * and how such a folder is packed again. The unpack tests write an archive, run the cycle and
 * compare the files and the remembered entry path prefix. The pack tests fill the folder and
 * compare the bytes that come out. The prefix is state of the cycle: an unpack that finds members
 * sets it, and a later pack puts it before each name.
 */
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/archive_cycle.h"
#include "archive_test_support.h"
#include "platform/error.h"
#include "support/archive_builder.h"

namespace orvane {
namespace {

using test::BuildPlainArchive;
using test::BuildPlainArchiveRaw;
using test::FilesIn;
using test::ReadBytes;
using test::WriteBytes;
using Files = std::map<std::string, std::string>;
using namespace std::string_literals;

// The length is given because the separator starts with a NUL, at which a plain literal would end
// and leave an empty string.
const std::string kSep("\0..", 3);

class UnpackTest : public ::testing::Test, public test::WorkAreaFixture {
 protected:
  Path Plain() const { return Root() / "plain.dec"; }
};

// An entry is a full name, a NUL, a four-byte length and the data: the second case counts 8 + 1 +
// 4 + 4 = 17 bytes after the separator. A NUL with a single dot is no separator, so the first case
// is leading block throughout and leaves the prefix alone. In the last case a one-byte member
// carries the length 0 and still comes out whole: the separators bound the data, not that field.
TEST_F(UnpackTest, SplitsAtTheSeparators) {
  struct Case {
    const char* what;
    std::string plain;
    std::string header;
    Files members;
    std::string prefix;  // the prefix before is "keep\"
  } cases[] = {
      {"no separator", std::string("lead\0.x", 7), std::string("lead\0.x", 7), {}, "keep\\"},
      {"begins with the separator",
       kSep + std::string("\\d\\a.ini\0\x04\0\0\0data", 17),
       "",
       {{"a.ini", "data"}},
       "\\d\\"},
      {"empty member",
       BuildPlainArchive("H", {{"a.ini", ""}, {"b.ini", "bb"}}, "\\p\\"),
       "H",
       {{"a.ini", ""}, {"b.ini", "bb"}},
       "\\p\\"},
      {"data ends before the separator's NUL; the last runs to the end",
       BuildPlainArchive("H", {{"a.ini", "x\0"s}, {"b.ini", "y\0\0"s}}, "\\p\\"),
       "H",
       {{"a.ini", "x\0"s}, {"b.ini", "y\0\0"s}},
       "\\p\\"},
      {"NUL inside data",
       BuildPlainArchive("", {{"a.ini", "k=1\0\0v.=2"s}}, "\\p\\"),
       "",
       {{"a.ini", "k=1\0\0v.=2"s}},
       "\\p\\"},
      {"name without a backslash",
       BuildPlainArchive("", {{"plain.ini", "z"}}, ""),
       "",
       {{"plain.ini", "z"}},
       ""},
      {"high bytes",
       BuildPlainArchive("\xFF\x80", {{"\xE9t\xE9.ini", "\x80\xFE\xFF"}}, "\\\xC4\\"),
       "\xFF\x80",
       {{"\xE9t\xE9.ini", "\x80\xFE\xFF"}},
       "\\\xC4\\"},
      {"the last directory part wins",
       BuildPlainArchiveRaw("", {{"\\one\\a.ini", 0, "a"}, {"\\two\\b.ini", 1, "b"}}),
       "",
       {{"a.ini", "a"}, {"b.ini", "b"}},
       "\\two\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cycle.ClearWorkArea();
    cycle.SetEntryPathPrefix("keep\\");
    WriteBytes(Plain(), c.plain);
    cycle.UnpackArchive(Plain(), Work());
    Files expected = c.members;
    // The header file is written even when the leading block is empty.
    expected["header"] = c.header;
    EXPECT_EQ(FilesIn(Work()), expected);
    EXPECT_EQ(cycle.EntryPathPrefix(), c.prefix);
  }
}

// What the put-back of an original relies on: members compared by name, in any order.
TEST(SamePlainMembers, ComparesHeadersAndMembersByName) {
  const std::string base = BuildPlainArchive("H", {{"a.ini", "1"}, {"b.ini", "2"}}, "\\p\\");
  struct Case {
    const char* what;
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {"the same bytes", base, true},
      {"another order", BuildPlainArchive("H", {{"b.ini", "2"}, {"a.ini", "1"}}, "\\p\\"), true},
      {"other bytes", BuildPlainArchive("H", {{"a.ini", "1"}, {"b.ini", "3"}}, "\\p\\"), false},
      {"another header", BuildPlainArchive("G", {{"a.ini", "1"}, {"b.ini", "2"}}, "\\p\\"), false},
      {"a name spelt otherwise", BuildPlainArchive("H", {{"A.ini", "1"}, {"b.ini", "2"}}, "\\p\\"),
       false},
      {"a member fewer", BuildPlainArchive("H", {{"a.ini", "1"}}, "\\p\\"), false},
      {"a name twice", BuildPlainArchive("H", {{"a.ini", "1"}, {"a.ini", "1"}}, "\\p\\"), false},
  };
  for (const auto& c : cases) {
    // Asked both ways round, because a missing member or a doubled name can slip past a comparison
    // that walks one side only: two a.ini entries each find their match in base.
    EXPECT_EQ(SamePlainMembers(base, c.other, "a", "b"), c.same) << c.what;
    EXPECT_EQ(SamePlainMembers(c.other, base, "a", "b"), c.same) << c.what;
  }
  EXPECT_THROW(SamePlainMembers(base, "", "a", "b"), Error);
}

TEST_F(UnpackTest, DefaultFolderIsTheWorkFolderAndIsCreated) {
  WriteBytes(Plain(), BuildPlainArchive("H", {{"a.ini", "a"}}));
  EXPECT_EQ(cycle.UnpackArchive(Plain()), Work());
  EXPECT_EQ(FilesIn(Work()), (Files{{"header", "H"}, {"a.ini", "a"}}));
}

// Each message has to name the archive, and no work folder may be left, not even an empty one. The
// short entry has its NUL but only three of the four length bytes.
TEST_F(UnpackTest, DamagedArchivesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::string plain;  // empty with missing set: no file at all
    bool missing;
  } cases[] = {
      {"missing file", "", true},
      {"empty file", "", false},
      {"entry without NUL", "H" + kSep + "\\p\\a.ini", false},
      {"entry shorter than name plus five",
       BuildPlainArchive("H", {{"a.ini", "ok"}}) + kSep + "\\p\\b.ini\0\x01\x00\x00"s, false},
      {"base name ..", BuildPlainArchiveRaw("", {{"\\p\\..", 1, "x"}}), false},
      {"base name with a slash", BuildPlainArchiveRaw("", {{"\\p\\../../evil", 1, "x"}}), false},
      {"empty base name", BuildPlainArchiveRaw("", {{"\\p\\", 1, "x"}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Work());
    if (c.missing) {
      std::filesystem::remove(Plain());
    } else {
      WriteBytes(Plain(), c.plain);
    }
    try {
      cycle.UnpackArchive(Plain(), Work());
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(PathToBytes(Plain())), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(Work()));
    // The base name is what follows the last backslash, here ../../evil; joined to the work folder
    // dlc/temp it would land in Root().
    EXPECT_FALSE(std::filesystem::exists(Root() / "evil"));
  }
}

// Pack() turns whatever a test has put into the work folder into out.dec and hands back its bytes.
class PackTest : public ::testing::Test, public test::WorkAreaFixture {
 protected:
  PackTest() { std::filesystem::create_directories(Work()); }
  std::string Pack(std::string_view createdSections = {}) {
    cycle.PackArchive(Work(), Root() / "out.dec", createdSections);
    return ReadBytes(Root() / "out.dec");
  }
  void Put(const std::string& name, std::string_view data) { WriteBytes(Work() / name, data); }
};

TEST_F(PackTest, UnpackThenPackOfAnUntouchedArchiveGivesTheSameBytes) {
  // The round trip is exact because these members stand in order regardless of letter case and
  // none ends in CR LF, which a pack would turn into two NULs.
  const std::vector<test::Member> members = {
      {"Alpha.ini", "[A]\r\nk=\x80\xFF\r\n\0\0"s},
      {"beta.ini", ""},
      {"Coal.ini", "x"},
      {"mk9game.ini", "[Player.DownloadContentID]\r\nChar_A=1\r\n\r\n[DefaultPlayer]\r\nName=P"},
      {"zeta.int", "last\0"s},
  };
  const std::string plain = BuildPlainArchive(test::SampleHeader(), members);
  WriteBytes(Root() / "in.dec", plain);
  cycle.UnpackArchive(Root() / "in.dec", Work());
  EXPECT_EQ(Pack("Anchor|DefaultPlayerX"), plain);

  const std::string sample = BuildPlainArchive(test::SampleHeader(), test::SampleMembers());
  cycle.ClearWorkArea();
  WriteBytes(Root() / "in.dec", sample);
  cycle.UnpackArchive(Root() / "in.dec", Work());
  EXPECT_EQ(Pack(), sample);
}

// A member before the last carries its length less three, so 5 bytes give 2 and an empty one gives
// -3; the last carries its full length. The length counts the two NULs that replace a final CR LF:
// k=1 with its line end is 5 bytes and gives 2. A lone final CR stays.
TEST_F(PackTest, LengthFieldsAndTheFinalLineEnd) {
  struct Case {
    const char* what;
    std::vector<test::Member> files;
    std::vector<test::RawEntry> expected;
  } cases[] = {
      {"minus three but for the last",
       {{"a.ini", "12345"}, {"b.ini", "123"}},
       {{"\\P\\a.ini", 2, "12345"}, {"\\P\\b.ini", 3, "123"}}},
      {"empty and short members before the last",
       {{"a.ini", ""}, {"b.ini", "1"}, {"c.ini", ""}},
       {{"\\P\\a.ini", -3, ""}, {"\\P\\b.ini", -2, "1"}, {"\\P\\c.ini", 0, ""}}},
      {"final CR LF becomes 00 00 and still counts",
       {{"a.ini", "k=1\r\n"}, {"b.ini", "\r\nk=2\r\n"}, {"c.ini", "\r"}},
       {{"\\P\\a.ini", 2, "k=1\0\0"s}, {"\\P\\b.ini", 4, "\r\nk=2\0\0"s}, {"\\P\\c.ini", 1, "\r"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cycle.ClearWorkArea();
    for (const auto& [name, data] : c.files) Put(name, data);
    cycle.SetEntryPathPrefix("\\P\\");
    EXPECT_EQ(Pack(), BuildPlainArchiveRaw("", c.expected));
  }
  cycle.ClearWorkArea();
  Put("a.ini", "");
  Put("b.ini", "");
  EXPECT_EQ(Pack().substr(kSep.size() + 3 + 5 + 1, 4), "\xFD\xFF\xFF\xFF");
}

// P|A|B names the anchor first, then the sections to take out. Each [A] and [B] goes with a line
// end directly behind it, even inside a line, so y=[A]z becomes y=z and the [B][A] line vanishes.
// [a] differs in case and stays.
TEST_F(PackTest, CreatedSectionHeadersLeaveMk9gameOnly) {
  const std::string game =
      "[P]\r\n1=1\r\n[A]\r\nx=1\r\n[B]\r\ny=[A]z\r\n[a]\r\n[B][A]\r\n[Keep]\r\n[A]";
  const std::string expectedGame = "[P]\r\n1=1\r\nx=1\r\ny=z\r\n[a]\r\n[Keep]\0\0"s;
  const std::string other = "[A]\r\n[B]\r\n";
  for (const char* name : {"mk9game.ini", "MK9Game.INI", "mK9gAmE.ini"}) {
    SCOPED_TRACE(name);
    cycle.ClearWorkArea();
    Put("abc.ini", other);
    // The closing [A] is the last line: it has to go before the final CR LF becomes two NULs, or
    // [Keep] would keep its own line end in front of them.
    Put(name, game + "\r\n");
    cycle.SetEntryPathPrefix("\\P\\");
    const auto split = test::SplitPlainArchiveForTest(Pack("P|A|B"));
    ASSERT_EQ(split.entries.size(), 2u);
    EXPECT_EQ(split.entries[0].second, "[A]\r\n[B]\0\0"s);
    EXPECT_EQ(split.entries[1].first, std::string("\\P\\") + name);
    EXPECT_EQ(split.entries[1].second, expectedGame);
  }
  // Letter case of an element must match exactly; the anchor is never removed.
  EXPECT_EQ(RemoveCreatedSectionHeaders("[A]\r\n[P]\r\n", "P|a"), "[A]\r\n[P]\r\n");
  EXPECT_EQ(RemoveCreatedSectionHeaders("[A]\r\n[P]\r\n", "A"), "[A]\r\n[P]\r\n");
  EXPECT_EQ(RemoveCreatedSectionHeaders("[A]\r\n\r\n[A]\r\n", "P|A|A"), "\r\n");
}

TEST_F(PackTest, FolderContentAndDefaults) {
  Put("header", "LEAD");
  EXPECT_EQ(Pack(), "LEAD");  // only the leading block

  Put("Abc.ini", "1");
  Put("gamma.ini", "2");
  Put("HEADZ.ini", "3");
  Put(".hidden", "h");  // a member like any other: the unpack may have written it
  std::filesystem::create_directories(Work() / "sub");
  WriteBytes(Work() / "sub" / "inner.ini", "s");
  // An empty prefix makes the pack fall back to the default one and remember it. The order ignores
  // letter case: by bytes HEADZ.ini would come before gamma.ini.
  cycle.SetEntryPathPrefix("");
  EXPECT_EQ(
      Pack(),
      BuildPlainArchive(
          "LEAD", {{".hidden", "h"}, {"Abc.ini", "1"}, {"gamma.ini", "2"}, {"HEADZ.ini", "3"}}));
  EXPECT_EQ(cycle.EntryPathPrefix(), test::kDefaultPrefix);

  std::filesystem::remove(Work() / "header");
  EXPECT_EQ(Pack().substr(0, kSep.size()), kSep);  // no leading block

  EXPECT_EQ(cycle.PackArchive(Work()), Root() / "newarc.arc");
  EXPECT_TRUE(std::filesystem::exists(Root() / "newarc.arc"));
}

TEST_F(PackTest, HeaderInAnyLetterCaseIsTheLeadingBlockAndNoMember) {
  // Both members sort before "Header": the later one is still the last member packed.
  Put("Header", "LEAD");
  Put("a.ini", "12345");
  Put("b.ini", "678");
  cycle.SetEntryPathPrefix("\\P\\");
  // Were Header taken for the last member, b.ini would carry 0 instead of 3.
  EXPECT_EQ(Pack(),
            BuildPlainArchiveRaw("LEAD", {{"\\P\\a.ini", 2, "12345"}, {"\\P\\b.ini", 3, "678"}}));
}

TEST_F(PackTest, SplitAndReadContainerShowMembersWithoutTouchingTheWorkArea) {
  const std::string plain = BuildPlainArchive(test::SampleHeader(), test::SampleMembers());
  WriteBytes(Root() / "config" / "coalesced.ini", test::BuildContainer(plain));
  const PlainArchive archive = ReadContainer(Root() / "config" / "coalesced.ini");
  EXPECT_EQ(archive.header, test::SampleHeader());
  // Fatal on a mismatch, as the loop below indexes both lists by the same counter.
  ASSERT_EQ(archive.entries.size(), test::SampleMembers().size());
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    EXPECT_EQ(archive.entries[i].BaseName(), test::SampleMembers()[i].first);
    EXPECT_EQ(archive.entries[i].DirectoryPart(), test::kDefaultPrefix);
    EXPECT_EQ(archive.entries[i].data, test::SampleMembers()[i].second);
  }
  EXPECT_FALSE(std::filesystem::exists(Root() / "dlc" / "temp.dec"));
  EXPECT_EQ(FilesIn(Work()), Files{});
}

}  // namespace
}  // namespace orvane
