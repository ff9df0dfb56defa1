/*
 * Runs edit lines against small ini files in a temporary folder and compares the whole file, byte
 * for byte, with the expected text. A case writes the file, splits a line at its pipes, hands the
 * fields to the function under test and checks both the outcome and the bytes. Many cases then
 * apply the same line again, since a repeated install must not pile up entries. The later tests
 * cover lines that halt: they must leave the files as they were, while edits made before them
 * stay.
 */
#include "install/member_edits.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "package/archive_members.h"
#include "package/package.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::Crlf;

// A work folder holding one member, m.ini (and mk9game.ini for the section creation).
class MemberEdits : public ::testing::Test {
 protected:
  Path Work() const { return dir_.path(); }
  Path Member() const { return dir_.path() / "m.ini"; }
  // CreateSections is given a folder and a value but no member name, so its tests have to put
  // their text in this file.
  Path Mk9() const { return dir_.path() / "mk9game.ini"; }

  // Replaces the whole member, so the cases of one test do not see each other's edits.
  void Put(const std::string& text) { test::WriteBytes(Member(), text); }
  std::string Bytes() const { return test::ReadBytes(Member()); }

  ActionOutcome Edit(std::string_view line) { return ApplyEditLine(Work(), SplitFields(line)); }
  ActionOutcome Anchored(std::string_view line) {
    return ApplyAnchoredLine(Work(), SplitFields(line));
  }
  // The first field of the value is the anchor section, and the fields after it are the sections
  // to create.
  ActionOutcome Create(std::string_view value) {
    return CreateSections(Work(), SplitFields(value));
  }

  // GoogleTest builds a new fixture object for each test, so files written here do not carry over
  // from one test to the next.
  test::TempDir dir_;
};

// Holds whole file texts, so a change in a neighbouring section or in a line ending fails the case
// too. The anchored test shares this type but applies just the first of the lines.
struct EditCase {
  const char* name;
  std::string before;
  std::vector<std::string> lines;  // applied in order with ApplyEditLine
  std::string after;
};

// A last field of 1 makes the line a set, and here anything else makes it an append. Names match
// in any letter case, and the file keeps its own spelling: setting k to new turns "K=old" into
// "K=new".
TEST_F(MemberEdits, SetAndAppend) {
  // K stands twice to show which of the two a set changes, and [T] follows [S] so that a line
  // added at the end of the file instead of the section is noticed.
  const std::string base = Crlf({"[S]", "a=1", "K=old", "K=second", "[T]", "t=1"});
  const EditCase cases[] = {
      {"set changes the first of two keys in place",
       base,
       {"m.ini|S|k|new|1"},
       Crlf({"[S]", "a=1", "K=new", "K=second", "[T]", "t=1"})},
      {"set of a missing key adds it after the section's last line",
       base,
       {"m.ini|S|b|2|1"},
       Crlf({"[S]", "a=1", "K=old", "K=second", "b=2", "[T]", "t=1"})},
      {"set of a missing section adds it at the end",
       base,
       {"m.ini|New|b|2|1"},
       Crlf({"[S]", "a=1", "K=old", "K=second", "[T]", "t=1", "[New]", "b=2"})},
      {"four fields ending in 1 are a set whose value is 1",
       base,
       {"m.ini|T|K|1"},
       Crlf({"[S]", "a=1", "K=old", "K=second", "[T]", "t=1", "K=1"})},
      {"append adds at the end of the section",
       base,
       {"m.ini|S|K|third"},
       Crlf({"[S]", "a=1", "K=old", "K=second", "K=third", "[T]", "t=1"})},
      {"append present in other letter case writes nothing", base, {"m.ini|s|k|OLD|0"}, base},
      {"append to a missing section creates it with the line alone",
       base,
       {"m.ini|N|x|y"},
       Crlf({"[S]", "a=1", "K=old", "K=second", "[T]", "t=1", "[N]", "x=y"})},
      {"two appends with one key keep both lines",
       Crlf({"[S]"}),
       {"m.ini|S|k|1|0", "m.ini|S|k|2|0"},
       Crlf({"[S]", "k=1", "k=2"})},
      {"a last field 2 is an append for ApplyEditLine",
       base,
       {"m.ini|T|t|9|Anchor|2"},
       Crlf({"[S]", "a=1", "K=old", "K=second", "[T]", "t=1", "t=9"})},
      {"empty fields are a key and a value too",
       Crlf({"[S]", "a=1"}),
       {"m.ini|S|||x"},
       Crlf({"[S]", "a=1", "="})},
      {"append with blanks around key and value is found again",
       Crlf({"[S]"}),
       {"m.ini|S| k|v\t|0"},
       Crlf({"[S]", " k=v\t"})},
      {"member name without regard to letter case",
       base,
       {"M.INI|T|u|1|1"},
       Crlf({"[S]", "a=1", "K=old", "K=second", "[T]", "t=1", "u=1"})},
  };
  for (const auto& c : cases) {
    Put(c.before);
    for (const auto& line : c.lines) {
      EXPECT_EQ(Edit(line), ActionOutcome::Done) << c.name;
    }
    EXPECT_EQ(Bytes(), c.after) << c.name;
    // A second application changes nothing further, except for a second distinct append.
    if (c.lines.size() == 1) {
      // A set finds its value already in place and an append finds its line already there, so
      // "K=third" is still in the file once after the second run.
      EXPECT_EQ(Edit(c.lines[0]), ActionOutcome::Done) << c.name;
      EXPECT_EQ(Bytes(), c.after) << c.name << " (applied twice)";
    }
  }
}

// Field 4 names the anchor, which matters when the section has no lines yet: the new section then
// goes right behind the anchor's lines. With a=1 and b=2 under [A], [S] lands between b=2 and [Z].
// An anchor without lines first gets 1=1, and a missing anchor is added at the end of the file.
TEST_F(MemberEdits, AnchoredLine) {
  const EditCase cases[] = {
      {"section with lines: a set",
       Crlf({"[A]", "a=1", "[S]", "k=old", "j=2"}),
       {"m.ini|S|k|new|A|2"},
       Crlf({"[A]", "a=1", "[S]", "k=new", "j=2"})},
      {"missing section goes after the anchor's lines",
       Crlf({"[A]", "a=1", "b=2", "[Z]", "z=1"}),
       {"m.ini|S|k|v|A|2"},
       Crlf({"[A]", "a=1", "b=2", "[S]", "k=v", "[Z]", "z=1"})},
      {"empty anchor gets the placeholder",
       Crlf({"[A]", "[Z]", "z=1"}),
       {"m.ini|S|k|v|A|2"},
       Crlf({"[A]", "1=1", "[S]", "k=v", "[Z]", "z=1"})},
      {"section and anchor both missing",
       Crlf({"[Z]", "z=1"}),
       {"m.ini|S|k|v|A|2"},
       Crlf({"[Z]", "z=1", "[A]", "1=1", "[S]", "k=v"})},
      {"anchor in other letter case",
       Crlf({"[Anchor]", "a=1"}),
       {"m.ini|S|k|v|ANCHOR|2"},
       Crlf({"[Anchor]", "a=1", "[S]", "k=v"})},
      {"more than six fields: field 4 is still the anchor",
       Crlf({"[A]", "a=1"}),
       {"m.ini|S|k|v|A|x|2"},
       Crlf({"[A]", "a=1", "[S]", "k=v"})},
      {"a header without lines counts as missing",
       Crlf({"[A]", "a=1", "[S]"}),
       {"m.ini|S|k|v|A|2"},
       Crlf({"[A]", "a=1", "[S]", "k=v", "[S]"})},
  };
  for (const auto& c : cases) {
    Put(c.before);
    ASSERT_EQ(Anchored(c.lines[0]), ActionOutcome::Done) << c.name;
    EXPECT_EQ(Bytes(), c.after) << c.name;
    // The first run gave the section a line, so the second run is a plain set of the same value.
    // That also holds where an empty [S] header was left behind further down.
    ASSERT_EQ(Anchored(c.lines[0]), ActionOutcome::Done) << c.name;
    EXPECT_EQ(Bytes(), c.after) << c.name << " (applied twice)";
  }
}

TEST_F(MemberEdits, CreateSections) {
  struct Case {
    const char* name;
    std::string before;
    std::string value;
    std::string once;
    // Kept apart from the first result because a created section is a bare header, so creating it
    // again can change the file once more.
    std::string twice;
  };
  // The anchor is followed by another section, which shows whether new headers go behind the
  // anchor's lines or to the end of the file.
  const std::string ab = Crlf({"[Anchor]", "a=1", "b=2", "[Other]", "o=1"});
  const Case cases[] = {
      {"new sections follow the anchor's lines, in order", ab, "Anchor|N1|N2",
       Crlf({"[Anchor]", "a=1", "b=2", "[N1]", "[N2]", "[Other]", "o=1"}),
       // still empty, so they count as missing and get a second header
       Crlf({"[Anchor]", "a=1", "b=2", "[N1]", "[N2]", "[N1]", "[N2]", "[Other]", "o=1"})},
      {"only an anchor rewrites it unchanged", ab, "anchor", ab, ab},
      {"an anchor without lines gets the placeholder", Crlf({"[Anchor]", "[Other]", "o=1"}),
       "Anchor", Crlf({"[Anchor]", "1=1", "[Other]", "o=1"}),
       Crlf({"[Anchor]", "1=1", "[Other]", "o=1"})},
      {"a missing anchor is added at the end", Crlf({"[Other]", "o=1"}), "Anchor|N1",
       Crlf({"[Other]", "o=1", "[Anchor]", "1=1", "[N1]"}),
       Crlf({"[Other]", "o=1", "[Anchor]", "1=1", "[N1]", "[N1]"})},
      {"a section with lines is left alone", ab, "Anchor|other|N1",
       Crlf({"[Anchor]", "a=1", "b=2", "[N1]", "[Other]", "o=1"}),
       Crlf({"[Anchor]", "a=1", "b=2", "[N1]", "[N1]", "[Other]", "o=1"})},
  };
  for (const auto& c : cases) {
    test::WriteBytes(Mk9(), c.before);
    ASSERT_EQ(Create(c.value), ActionOutcome::Done) << c.name;
    EXPECT_EQ(test::ReadBytes(Mk9()), c.once) << c.name;
    ASSERT_EQ(Create(c.value), ActionOutcome::Done) << c.name;
    EXPECT_EQ(test::ReadBytes(Mk9()), c.twice) << c.name << " (applied twice)";
  }
}

// An edit line fills an empty header where it stands, unlike an anchored line, which counts such a
// section as missing. N2 is filled before N1 here, yet the sections keep the order in which they
// were created.
TEST_F(MemberEdits, CreatedSectionTakesLaterLines) {
  test::WriteBytes(Mk9(), Crlf({"[Anchor]", "a=1", "[Other]", "o=1"}));
  ASSERT_EQ(Create("Anchor|N1|N2"), ActionOutcome::Done);
  ASSERT_EQ(ApplyEditLine(Work(), SplitFields("mk9game.ini|N2|x|1|1")), ActionOutcome::Done);
  // With four fields the last one is also the value: 2 is not 1, so this appends y=2.
  ASSERT_EQ(ApplyEditLine(Work(), SplitFields("mk9game.ini|N1|y|2")), ActionOutcome::Done);
  EXPECT_EQ(test::ReadBytes(Mk9()),
            Crlf({"[Anchor]", "a=1", "[N1]", "y=2", "[N2]", "x=1", "[Other]", "o=1"}));
}

TEST_F(MemberEdits, HaltsOnAMissingOrUnsafeMember) {
  const std::string before = Crlf({"[S]", "a=1"});
  Put(before);
  // Lies beside the temporary folder, where the lines with a parent component point. The checks
  // below need that no such file exists there beforehand.
  const Path outside = dir_.path().parent_path() / "outside-of-work.ini";
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {
      {"missing member", "absent.ini|S|k|v|1"},
      {"parent component", "../outside-of-work.ini|S|k|v|1"},
      {"parent component behind a folder", "sub\\..\\..\\outside-of-work.ini|S|k|v"},
      {"absolute name", PathToBytes(outside) + "|S|k|v|1"},
      {"drive letter", "C:m.ini|S|k|v|1"},
      {"empty name", "|S|k|v|1"},
      {"the work folder itself", ".|S|k|v|1"},
      {"too few fields", "m.ini|S|k"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Edit(c.line), ActionOutcome::Halted) << c.name;
    // The two added fields turn "m.ini|S|k" into five, one short of an anchored line. The rows
    // ending in 1 become seven fields long, so for them it is the member name that halts.
    EXPECT_EQ(Anchored(c.line + "|A|2"), ActionOutcome::Halted) << c.name;
    EXPECT_EQ(Bytes(), before) << c.name;
    EXPECT_FALSE(FileExists(outside)) << c.name;
    EXPECT_FALSE(FileExists(Work() / "absent.ini")) << c.name;
  }
  EXPECT_EQ(Anchored("m.ini|S|k|v|2"), ActionOutcome::Halted);  // five fields
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(Create("Anchor|N1"), ActionOutcome::Halted);  // no mk9game.ini
  // A missing section is created on demand, but a missing member is not: the halt must not leave a
  // new file behind.
  EXPECT_FALSE(FileExists(Mk9()));
}

// The names below reach existing files, so only the join can make them halt.
TEST(MemberEditNames, NameWithDotDotHaltsEvenWhenItsFileExists) {
  test::TempDir dir;
  // One level below the temporary folder, so that "../m.ini" leads to a real file that the test
  // owns.
  const Path work = dir.path() / "temp";
  const std::string before = Crlf({"[S]", "k=1"});
  test::WriteBytes(work / "m.ini", before);
  test::WriteBytes(work / "sub" / "x.ini", before);
  test::WriteBytes(dir.path() / "m.ini", before);
  // The last two names lead back to m.ini inside the work folder and are refused all the same: the
  // parent component itself decides, not where the path ends.
  for (const char* name : {"../m.ini", "..\\m.ini", "sub/../m.ini", "sub\\..\\m.ini"}) {
    const std::string line = std::string(name) + "|S|k|2|1";
    EXPECT_EQ(ApplyEditLine(work, SplitFields(line)), ActionOutcome::Halted) << name;
    // Section S has a line in these files, so with an accepted name this would be an ordinary set
    // of k.
    EXPECT_EQ(ApplyAnchoredLine(work, SplitFields(line + "|S|2")), ActionOutcome::Halted) << name;
    EXPECT_FALSE(ExistingMember(work, name)) << name;
  }
  EXPECT_EQ(test::ReadBytes(work / "m.ini"), before);
  EXPECT_EQ(test::ReadBytes(dir.path() / "m.ini"), before);
  // a plain sub-path stays inside and is edited
  EXPECT_EQ(ApplyEditLine(work, SplitFields("SUB/x.ini|S|k|2|1")), ActionOutcome::Done);
  // The line spelled the folder SUB, so folder names are matched without regard to letter case as
  // well.
  EXPECT_EQ(test::ReadBytes(work / "sub" / "x.ini"), Crlf({"[S]", "k=2"}));
}

// Edits go to the file line by line and nothing is rolled back. The third line names a missing
// member, so b=2 and c=3 stay and the fourth line is not reached.
TEST_F(MemberEdits, HaltKeepsTheEditsBefore) {
  Put(Crlf({"[S]", "a=1"}));
  const std::vector<std::string> lines = {"m.ini|S|b|2|1", "m.ini|T|c|3", "gone.ini|S|d|4|1",
                                          "m.ini|S|e|5|1"};
  std::size_t applied = 0;
  for (const auto& line : lines) {
    if (Edit(line) == ActionOutcome::Halted) break;
    ++applied;
  }
  EXPECT_EQ(applied, 2u);
  EXPECT_EQ(Bytes(), Crlf({"[S]", "a=1", "b=2", "[T]", "c=3"}));
}

TEST_F(MemberEdits, ExistingMember) {
  // An empty file is still an existing member.
  Put("");
  EXPECT_EQ(ExistingMember(Work(), "m.ini"), Member());
#ifdef _WIN32  // names join as given; the file system finds the file in any case
  ASSERT_TRUE(ExistingMember(Work(), "M.Ini"));
  EXPECT_TRUE(std::filesystem::equivalent(*ExistingMember(Work(), "M.Ini"), Member()));
#else
  // The path comes back with the spelling found on disk, not the one asked for, so it can be
  // opened where letter case counts.
  EXPECT_EQ(ExistingMember(Work(), "M.Ini"), Member());
#endif
  EXPECT_FALSE(ExistingMember(Work(), "absent.ini"));
  EXPECT_FALSE(ExistingMember(Work(), "../m.ini"));
}

}  // namespace
}  // namespace orvane
