/*
 * Checks how a package ini file is read into lines, fields and edit kinds, and which problems are
 * found before an install or a removal. The first tests work on values and texts in memory; the
 * fixture's tests write a pack.ini, load it and compare the result. Numbered lists are read by
 * number and stop at a gap, while language sections are also scanned in file order, and much of
 * the checking is about lines where the two readings differ. Problems are compared by section and
 * key, in the order in which they are reported.
 */
#include "package/package.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvane {
namespace {

using Fields = std::vector<std::string>;

// Where each problem is, as "[section] key".
Fields PlacesOf(const std::vector<PackageProblem>& problems) {
  // Order and repeats are kept, so a line with two problems shows up twice. A problem that belongs
  // to a whole section has an empty key and gives "[eng] " with the blank at the end.
  Fields places;
  for (const auto& problem : problems) places.push_back("[" + problem.section + "] " + problem.key);
  return places;
}

using test::Crlf;

class PackageFile : public ::testing::Test {
 protected:
  // Writes to the same path each time, so a later call replaces the package of the case before.
  Path Write(const std::string& text) {
    const Path path = dir_.path() / "pack.ini";
    test::WriteBytes(path, text);
    return path;
  }

  test::TempDir dir_;
};

// A value with n pipes has n + 1 fields, so the empty value has one empty field, and blanks stay
// part of their field.
TEST(SplitFields, KeepsEveryField) {
  struct Case {
    std::string value;
    Fields fields;
  };
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a|b", {"a", "b"}},
      {"a||b", {"a", "", "b"}},
      {"|a|", {"", "a", ""}},
      {" a | b ", {" a ", " b "}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitFields(c.value), c.fields) << c.value;
    // A line finds its fields in its value: the same ones.
    EditLine line;
    // Setting the value is enough here: the count and the fields are worked out from it.
    line.value = c.value;
    EXPECT_EQ(line.FieldCount(), c.fields.size()) << c.value;
    EXPECT_EQ(line.Fields(), c.fields) << c.value;
    // Goes two steps past the last field, where Field must give an empty text. For "a|b" the
    // indexes 2 and 3 are asked for as well.
    for (std::size_t i = 0; i < c.fields.size() + 2; ++i) {
      EXPECT_EQ(line.Field(i), i < c.fields.size() ? c.fields[i] : "") << c.value << " " << i;
    }
  }
}

// The lines point into bytes the package shares with its copies: they stay right once
// the text it was read from is gone, and for a value that held NULs, which is in no
// line of the text as it reads.
TEST(PackageBytes, LinesOutliveTheTextTheyWereReadFrom) {
  // Declared outside the block so that it outlives the text and both packages in there.
  std::optional<Package> kept;
  {
    // The length is passed because the text holds a NUL, at which a plain C string would end.
    std::string text(
        "[ini]\r\nline1=mk9game.ini|S|K|V|1\r\nline2=m.ini|S|K|A\0B|0\r\n"
        "[eng]\r\nline1=loc.ini|L|K|V|A|2\r\n",
        89);
    const Package read = ParsePackage("first.ini", text);
    // Overwrites the characters in place, so a line still pointing into this text would now read
    // as x's.
    text.assign(text.size(), 'x');
    const Package copy = read;
    // Parsed from a temporary string that is gone after this statement, so the second package must
    // hold its own bytes.
    kept = ParsePackageText("second.ini", std::string(copy.Text()));
    ASSERT_EQ(copy.ini.size(), 2u);
    EXPECT_EQ(copy.ini[0].value, "mk9game.ini|S|K|V|1");
    // The NUL is dropped from the value, so A and B become neighbours.
    EXPECT_EQ(copy.ini[1].value, "m.ini|S|K|AB|0");
  }
  ASSERT_EQ(kept->ini.size(), 2u);
  EXPECT_EQ(kept->ini[0].KeyText(), "line1");
  EXPECT_EQ(kept->ini[0].Member(), "mk9game.ini");
  EXPECT_EQ(kept->ini[0].kind, EditKind::SetDirective);
  EXPECT_EQ(kept->ini[1].KeyText(), "line2");
  EXPECT_EQ(kept->ini[1].Value(), "AB");
  EXPECT_EQ(kept->ini[1].kind, EditKind::AppendDirective);
  const LanguageSection& eng = kept->languages[0];
  ASSERT_EQ(eng.lines.size(), 1u);
  // The same line is kept twice, once as scanned in file order and once in the numbered list.
  ASSERT_EQ(eng.numberedList.size(), 1u);
  EXPECT_EQ(eng.lines[0].Anchor(), "A");
  EXPECT_EQ(eng.lines[0].kind, EditKind::AnchoredDirective);
  EXPECT_EQ(eng.numberedList[0].KeyText(), "line1");
  EXPECT_TRUE(CheckForInstall(*kept).empty());
}

// The comparison is exact, so "01" and " 1" are appends. A last field of 2 means anchored in a
// language section but is an append in [ini]. The number of fields plays no part: "m|S|K|2" counts
// as anchored although it is too short for one, which is left to the install check.
TEST(KindOfEditLine, TheLastFieldAloneDecides) {
  struct Case {
    Fields fields;
    EditKind ini;
    EditKind language;
  };
  const Case cases[] = {
      {{"m", "S", "K", "V", "1"}, EditKind::SetDirective, EditKind::SetDirective},
      {{"m", "S", "K", "1"}, EditKind::SetDirective, EditKind::SetDirective},
      {{"m", "S", "K", "V", "A", "2"}, EditKind::AppendDirective, EditKind::AnchoredDirective},
      {{"m", "S", "K", "2"}, EditKind::AppendDirective, EditKind::AnchoredDirective},
      {{"m", "S", "K", "V"}, EditKind::AppendDirective, EditKind::AppendDirective},
      {{"m", "S", "K", "V", "01"}, EditKind::AppendDirective, EditKind::AppendDirective},
      {{"m", "S", "K", "V", " 1"}, EditKind::AppendDirective, EditKind::AppendDirective},
      {{"m", "S", "K", "V", "1", "3"}, EditKind::AppendDirective, EditKind::AppendDirective},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOfEditLine(c.fields, false), c.ini) << c.fields.back();
    EXPECT_EQ(KindOfEditLine(c.fields, true), c.language) << c.fields.back();
  }
}

// Blanks around the entry and its flag are dropped. A missing flag means 0, but a flag field that
// is there and empty makes the entry invalid, and fields after the flag are ignored.
TEST(ParsePatchEntry, TrimsAndSplits) {
  struct Case {
    std::string value;
    bool valid;
    std::string source, result;
    int flag;
  };
  const Case cases[] = {
      {" a|b ", true, "a", "b", 0},
      {"a|b|1", true, "a", "b", 1},
      {"a|b|0", true, "a", "b", 0},
      {"a|b|7|extra", true, "a", "b", 7},
      {"a|a", true, "a", "a", 0},
      {"sub/a.xxx|sub/b.xxx", true, "sub/a.xxx", "sub/b.xxx", 0},
      {"a", false, "", "", 0},      // no result field
      {"a|b|x", false, "", "", 0},  // flag is no number
      {"a|b|", false, "", "", 0},   // empty flag field
      {"a|b| 1 ", true, "a", "b", 1},
      {"a|b|1x", false, "", "", 0},
      {"a|b|1.5", false, "", "", 0},  // a number, but not a whole one
      {"a|b|-1", true, "a", "b", -1},
      {"a|b|99999999999", false, "", "", 0},  // beyond any whole number the flag holds
  };
  for (const auto& c : cases) {
    const auto entry = ParsePatchEntry(c.value);
    ASSERT_EQ(entry.has_value(), c.valid) << c.value;
    // For an invalid entry there is nothing to compare, and its source and result in the table are
    // just fillers.
    if (!entry) continue;
    EXPECT_EQ(entry->sourceAsset, c.source) << c.value;
    EXPECT_EQ(entry->resultAsset, c.result) << c.value;
    EXPECT_EQ(entry->compressionFlag, c.flag) << c.value;
  }
}

TEST_F(PackageFile, NumberedListEndsAtTheFirstGap) {
  const Path path =
      Write(Crlf({"[Patch]", "line1=a|b", "line3=c|d",                //
                  "[Files]", "line1=x.bin", "line2=", "line3=y.bin",  //
                  "[Description]", "LINE1=  first  ", "line2=\"quoted\"", "line02=not a number"}));
  // There is no line2, so the reading stops there and line3 is not found.
  EXPECT_EQ(ReadLineList(path, "Patch"), Fields({"a|b"}));
  EXPECT_EQ(ReadLineList(path, "files"), Fields({"x.bin"}));  // an empty value is a gap too
  // Keys match in any letter case, and blanks and the quotes around a value are removed. The key
  // line02 does not count as number 2, so it does not compete with the quoted value.
  EXPECT_EQ(ReadLineList(path, "Description"), Fields({"first", "quoted"}));
  EXPECT_EQ(ReadLineList(path, "Missing"), Fields());
  // A missing file reads like a missing section, as an empty list and not as an error.
  EXPECT_EQ(ReadLineList(dir_.path() / "absent.ini", "Patch"), Fields());
}

// This scan is stricter and looser than the numbered list at once. A key must begin with a
// lower-case "line" in the first column, so "Line2" and an indented "line3" are passed over, but
// what follows the prefix is free, so "lineX" counts. The value keeps its blanks and ends at a
// second equals sign: "line1=a|b=c|d" gives "a|b".
TEST_F(PackageFile, LanguageSectionIsScannedAsPlainText) {
  struct Case {
    const char* name;
    std::string file;
    Fields entries;
  };
  const Case cases[] = {
      {"numbers are not looked at, key prefix is exact",
       Crlf({"[eng]", "line1=x", "line7=y", "Line2=z", "  line3=w", "lineX=v", "; line4=c", "",
             "key=line"}),
       {"x", "y", "v"}},
      {"file order, not number order",
       Crlf({"[eng]", "line3=third", "line1=first"}),
       {"third", "first"}},
      {"value runs to the second equals sign, blanks kept",
       Crlf({"[eng]", "line1=a|b=c|d", "line2= spaced |x ", "line3=", "line4=="}),
       {"a|b", " spaced |x ", "", ""}},
      {"header indented by blanks", Crlf({"  [eng] \t", "line1=x"}), {"x"}},
      {"header in upper case is not the section", Crlf({"[ENG]", "line1=x"}), {}},
      {"header with blanks inside is not the section", Crlf({"[ eng ]", "line1=x"}), {}},
      {"header as the last line", Crlf({"[fra]", "line1=x", "[eng]"}), {}},
      {"header as the last line without a line break", "[fra]\r\nline1=x\r\n[eng]", {}},
      {"ends before the next line starting with [",
       Crlf({"[eng]", "line1=x", "[fra]", "line2=y"}),
       {"x"}},
      {"an indented [ does not end it",
       Crlf({"[eng]", "line1=x", " [fra]", "line2=y"}),
       {"x", "y"}},
      {"only the first header counts",
       Crlf({"[eng]", "line1=x", "[other]", "[eng]", "line1=y"}),
       {"x"}},
      {"a line without equals sign gives nothing", Crlf({"[eng]", "line1", "line2=y"}), {"y"}},
      {"no section", Crlf({"[ini]", "line1=a|b|c|d"}), {}},
      {"lone line feeds end lines too", "[eng]\nline1=x\nline2=y", {"x", "y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadLanguageLines(Write(c.file), "eng"), c.entries) << c.name;
  }
  EXPECT_EQ(ReadLanguageLines(dir_.path() / "absent.ini", "eng"), Fields());
}

// The value is cut before it is split, so the fields c and d are lost and two are left.
TEST_F(PackageFile, LanguageEntryFieldsStopAtTheSecondEqualsSign) {
  const Path path = Write(Crlf({"[spa]", "line1=a|b=c|d"}));
  const auto lines = ReadLanguageLines(path, "spa");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(SplitFields(lines[0]), Fields({"a", "b"}));
}

TEST_F(PackageFile, LoadReadsEverySection) {
  const Path path = Write(Crlf({
      "[Patch]",
      "line1= a.xxx|b.xxx|1 ",  //
      "[Files]",
      "line1=  sub/c.bin  ",  //
      "[ini]",
      "line1=mk9game.ini|S|K|V|1",
      "line2=mk9game.ini|S|K|V|2",
      "CreateSection=Anchor|N1|N2",
      "AddID=A|A_B",  //
      "[por]",
      "line2=m.ini|S|K|V|A|2",
      "line1=m.ini|S|K|V",
      "line5",  //
      "[Description]",
      "line1=Hello\\nWorld",
      "line2=Second",
  }));
  const Package p = LoadPackage(path);
  EXPECT_EQ(p.path, path);
  ASSERT_EQ(p.patch.size(), 1u);
  EXPECT_EQ(p.patch[0].key, "line1");
  // Blanks around a [Patch] value are already gone after loading.
  EXPECT_EQ(p.patch[0].value, "a.xxx|b.xxx|1");
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0].name, "sub/c.bin");
  ASSERT_EQ(p.ini.size(), 2u);
  EXPECT_EQ(p.ini[1].KeyText(), "line2");
  EXPECT_EQ(p.ini[1].value, "mk9game.ini|S|K|V|2");
  EXPECT_EQ(p.createSection, "Anchor|N1|N2");
  EXPECT_EQ(p.addId, "A|A_B");
  // The backslash and the n are still two characters here; loading does not turn them into a line
  // break.
  EXPECT_EQ(p.description, Fields({"Hello\\nWorld", "Second"}));

  // There is an entry for each language code, in the order of the codes, even if the package has
  // no such section. That is why the tests can pick a language by its index.
  ASSERT_EQ(p.languages.size(), LanguageCodes.size());
  for (std::size_t i = 0; i < LanguageCodes.size(); ++i) {
    EXPECT_EQ(p.languages[i].code, LanguageCodes[i]);
  }
  const LanguageSection& por = p.languages[2];
  ASSERT_EQ(por.lines.size(), 2u);  // the install: file order
  EXPECT_EQ(por.lines[0].value, "m.ini|S|K|V|A|2");
  EXPECT_EQ(por.lines[1].value, "m.ini|S|K|V");
  EXPECT_EQ(por.lines[0].KeyText(), "line2");  // as the file spells it
  EXPECT_EQ(por.lines[1].KeyText(), "line1");
  // A line without an equals sign has no value to apply. It is kept apart so that the install
  // check can report it.
  EXPECT_EQ(std::vector<std::string>(por.linesWithoutValue.begin(), por.linesWithoutValue.end()),
            Fields({"line5"}));
  ASSERT_EQ(por.numberedList.size(), 2u);  // the removal: line1, line2
  EXPECT_EQ(por.numberedList[0].value, "m.ini|S|K|V");
  EXPECT_EQ(por.numberedList[1].value, "m.ini|S|K|V|A|2");
  EXPECT_EQ(por.numberedList[1].KeyText(), "line2");
  for (std::size_t i : {0u, 1u, 3u}) {
    EXPECT_TRUE(p.languages[i].lines.empty());
    EXPECT_TRUE(p.languages[i].numberedList.empty());
  }
}

// Without line1 the whole section counts as empty, so CreateSection and AddID are dropped with
// line2. The install check does not report this as a problem.
TEST_F(PackageFile, IniWithoutLine1AppliesNothing) {
  const Package p = LoadPackage(
      Write(Crlf({"[ini]", "line2=mk9game.ini|S|K|V|1", "CreateSection=Anchor|N1", "AddID=A"})));
  EXPECT_TRUE(p.ini.empty());
  EXPECT_TRUE(p.createSection.empty());
  EXPECT_TRUE(p.addId.empty());
  EXPECT_TRUE(CheckForInstall(p).empty());
}

// One package holds faulty lines among good ones, to show that checking goes on after a problem.
// The plain append in [ini] line3, the anchored [eng] line2 and [Files] line2 must not appear in
// the result.
TEST_F(PackageFile, ProblemsAreAllReportedWithSectionAndLine) {
  const Package p = LoadPackage(Write(Crlf({
      "[Patch]",
      "line1=only.xxx",
      "line2=a.xxx|b.xxx|lzo",
      "line3=../a.xxx|/b.xxx",
      "line4=a.xxx|b.xxx|1",  //
      "[Files]",
      "line1=C:evil.bin",
      "line2=good/file.bin",
      "line3=sub/../../x.bin",  //
      "[ini]",
      "line1=mk9game.ini|S|K",
      "line2=..\\outside.ini|S|K|V|1",
      "line3=mk9game.ini|S|K|V|2",  // a plain append in [ini]
      "CreateSection=Anchor|New|",
      "AddID=Alpha||Beta",
      "[eng]",
      "line1=m.ini|S|K|V|2",
      "line2=m.ini|S|K|V|A|2",
      "line3",
      "line4=m.ini|S|K|V",
  })));
  const Fields install = PlacesOf(CheckForInstall(p));
  EXPECT_EQ(install, Fields({
                         "[Patch] line1",  // no result
                         "[Patch] line2",  // flag is no whole number
                         "[Patch] line3",  // source leaves the asset folder
                         "[Patch] line3",  // result leaves the asset folder
                         "[Files] line1", "[Files] line3",
                         "[ini] line1",          // three fields
                         "[ini] line2",          // member leaves the work folder
                         "[ini] CreateSection",  // an empty section name
                         "[ini] AddID",          // an empty content name
                         "[eng] line1",          // anchored with five fields
                         "[eng] ",               // "line3" without "="
                     }));

  // A bad compression flag or a bad [Files] name does not stop a removal, and [Patch] line3 is now
  // listed once, for its result asset alone.
  const Fields removal = PlacesOf(CheckForRemoval(p));
  // The removal uses only the result asset of [Patch] and fields 0 to 3 of the
  // edit lines, and reads [eng] as the numbered list line1, line2 (line3 has no "=").
  EXPECT_EQ(removal, Fields({"[Patch] line1", "[Patch] line3", "[ini] line1", "[ini] line2"}));

  // The message must carry the file name, the place of each problem and the offending text, such
  // as the flag "lzo", so that the package can be corrected from it.
  const std::string message = DescribeProblems(p.path, CheckForInstall(p));
  EXPECT_NE(message.find("pack.ini"), std::string::npos);
  EXPECT_NE(message.find("[Patch] line2: "), std::string::npos) << message;
  EXPECT_NE(message.find("lzo"), std::string::npos) << message;
  EXPECT_NE(message.find("[ini] line2: "), std::string::npos) << message;
  EXPECT_NE(message.find("line3"), std::string::npos) << message;
}

// A member name is judged the same on every line that gives it, good or refused,
// whatever the lines around it give.
TEST_F(PackageFile, EveryLineOfARefusedMemberIsReported) {
  const Package p = LoadPackage(Write(Crlf({
      "[ini]",
      "line1=mk9game.ini|S|K|V|1",
      "line2=mk9game.ini|S|K|V|1",
      "line3=..\\outside.ini|S|K|V|1",
      "line4=..\\outside.ini|S|K|V|1",
      "line5=mk9game.ini|S|K|V|1",
      "line6=LPT1.ini|S|K|V|1",
      "[eng]",
      "line1=LPT1.ini|S|K|V|1",
      "line2=m.eng|S|K|V|1",
  })));
  // A repeated name is reported again on its second line, and line5 stays good although refused
  // names come before it. LPT1.ini is refused in [ini] and in [eng] alike.
  const Fields found = PlacesOf(CheckForInstall(p));
  EXPECT_EQ(found, Fields({"[ini] line3", "[ini] line4", "[ini] line6", "[eng] line1"}));
}

TEST_F(PackageFile, LanguageLinesAreCheckedForBothReaders) {
  const Package p = LoadPackage(Write(Crlf({
      "[fra]",
      "line1=m.ini|S|K",
      "line2=C:\\x.ini|S|K|V|1",  //
      "[spa]",
      "line1=m.ini|S|K|V|A|2",
  })));
  // Both checks must find the same two lines: one has three fields, the other an absolute path as
  // its member. The anchored line in [spa] has its six fields and passes.
  for (const auto& problems : {CheckForInstall(p), CheckForRemoval(p)}) {
    EXPECT_EQ(PlacesOf(problems), Fields({"[fra] line1", "[fra] line2"}));
  }
}

// Names and lines that would mean something else on Windows, or that a removal
// would read otherwise than the install: refused before the install, on every system.
// Where the system can hold such names, the removal takes out what an older install put in.
TEST_F(PackageFile, NamesAndLinesThatWouldNotMeanTheSameAreRefused) {
  struct Case {
    std::vector<std::string> lines;
    std::string problem;   // "[section] key"
    std::string mentions;  // a text of the message
  };
  // The last two rows are about numbering. With line1, line3 and lineZ, the scan in file order
  // finds three lines, but the numbered list ends after line1. Two lines that share the key line1
  // are likewise two entries for the scan but a single number for the list.
  const Case cases[] = {
      {{"[Files]", "line1=NUL"}, "[Files] line1", "device name"},
      {{"[Files]", "line1=fighters\\nul.pak"}, "[Files] line1", "device name"},
      {{"[Files]", "line1=Com1.ini"}, "[Files] line1", "device name"},
      {{"[Files]", "line1=vessa.pak."}, "[Files] line1", "dot"},
      {{"[Files]", "line1=sub /vessa.pak"}, "[Files] line1", "space"},
      {{"[Files]", std::string("line1=a\x01.pak")}, "[Files] line1", "control"},
      {{"[Patch]", "line1=a.pak|b?.pak"}, "[Patch] line1", "?"},
      {{"[Patch]", "line1=-lzo|b.pak"}, "[Patch] line1", "-"},
      {{"[ini]", "line1=LPT1.ini|S|K|V|1"}, "[ini] line1", "device name"},
      {{"[ini]", "line1=mk9game.ini|S|K|V|1", "AddID=Evil=5"}, "[ini] AddID", "Evil=5"},
      {{"[ini]", "line1=mk9game.ini|S|K|V|1", "AddID=Good|[DefaultPlayer]"}, "[ini] AddID",
       "[DefaultPlayer]"},
      {{"[ini]", "line1=mk9game.ini|S|K|V|1", "AddID=Good| Padded"}, "[ini] AddID", "blank"},
      {{"[eng]", "line1=m.eng|S|K|V|1", "line3=m.eng|S|K|W|1", "lineZ=m.eng|S|K|X|1"}, "[eng] ",
       "line1, line3, lineZ"},
      {{"[fra]", "line1=m.fra|S|K|V|1", "line1=m.fra|S|K|W|1"}, "[fra] ", "line1, line1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.back());
    std::string text;
    for (const auto& line : c.lines) text += line + "\r\n";
    const Package p = LoadPackage(Write(text));
    const auto problems = CheckForInstall(p);
    // Exactly one problem is expected, so the lines added to make a row complete must be sound
    // themselves.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ("[" + problems[0].section + "] " + problems[0].key, c.problem);
    EXPECT_NE(problems[0].what.find(c.mentions), std::string::npos) << problems[0].what;
#ifndef _WIN32
    EXPECT_TRUE(CheckForRemoval(p).empty());  // Windows itself cannot hold such names
#endif
  }
}

// A value longer than the read of a value gives is refused by its key and length, not
// carried out cut (the last of 1,000 content names cut short); one of the longest that
// a read gives whole is used.
TEST_F(PackageFile, ValuesTheReadWouldCutAreRefused) {
  // A thousand names joined by pipes come to 12,889 characters: 100 + 990 + 10,800 for the names
  // with one, two and three digits, and 999 pipes.
  std::string names = "Char_Name0";
  for (int i = 1; i < 1000; ++i) names += "|Char_Name" + std::to_string(i);
  // The 18 stands for the 16 characters before the v's and the 2 after them, so the value is
  // exactly 9,999 long. Adding "0|1" makes it 10,002, which is too long.
  const std::string longest = "mk9game.ini|S|K|" + std::string(9999 - 18, 'v') + "|1";
  struct Case {
    std::vector<std::string> lines;
    std::string problem;  // "[section] key", "" for none
    std::size_t length;
  };
  const Case cases[] = {
      {{"[ini]", "line1=mk9game.ini|S|K|V|1", "AddID=" + names}, "[ini] AddID", names.size()},
      {{"[ini]", "line1=mk9game.ini|S|K|V|1", "CreateSection=" + names},
       "[ini] CreateSection",
       names.size()},
      {{"[ini]", "line1=mk9game.ini|S|K|V|1", "line2=" + longest + "0|1"},
       "[ini] line2",
       longest.size() + 3},
      {{"[eng]", "line1=" + longest + "0|1"}, "[eng] line1", longest.size() + 3},
      {{"[Description]", "line1=" + std::string(12000, 'd')}, "[Description] line1", 12000},
      {{"[ini]", "line1=" + longest}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    std::string text;
    for (const auto& line : c.lines) text += line + "\r\n";
    const Package p = LoadPackage(Write(text));
    const auto problems = CheckForInstall(p);
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << DescribeProblems(p.path, problems);
      // The longest permitted value must arrive whole, not merely without a reported problem.
      EXPECT_EQ(p.ini[0].value, longest);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << DescribeProblems(p.path, problems);
    EXPECT_EQ("[" + problems[0].section + "] " + problems[0].key, c.problem);
    // The message gives the real length of the value, not the length left after a cut, and next to
    // it the limit of 9999.
    EXPECT_NE(problems[0].what.find(std::to_string(c.length)), std::string::npos)
        << problems[0].what;
    EXPECT_NE(problems[0].what.find("9999"), std::string::npos) << problems[0].what;
  }
}

// Guards against checks that refuse too much. It mixes the permitted forms: patches with and
// without a flag, names in subfolders, a set with four fields, and an anchored, a set and an
// append line in one language section.
TEST_F(PackageFile, SoundPackageHasNoProblems) {
  const Package p = LoadPackage(Write(Crlf({
      "[Patch]",
      "line1=a.xxx|b.xxx",
      "line2=sub/a.xxx|sub/b.xxx|1",  //
      "[Files]",
      "line1=sub/file.bin",  //
      "[ini]",
      "line1=mk9game.ini|S|K|1",
      "CreateSection=A|N",
      "AddID=X|X_1",  //
      "[fra]",
      "line1=m.ini|S|K|V|A|2",
      "line2=m.ini|S|K|V|1",
      "line3=m.ini|S|K|V",
      "[Description]",
      "line1=text",
  })));
  EXPECT_TRUE(CheckForInstall(p).empty());
  EXPECT_TRUE(CheckForRemoval(p).empty());
}

}  // namespace
}  // namespace orvane
