#include "profile/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/error.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Shows control bytes, so a failing case names the byte that differs.
std::string Visible(std::string_view bytes) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    const std::string_view named[] = {"\\0", "\\t", "\\n", "\\v", "\\r"};
    const std::size_t which = std::string_view("\0\t\n\v\r", 5).find(static_cast<char>(c));
    if (which != std::string_view::npos) {
      out += named[which];
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class ProfileTest : public ::testing::Test {
 protected:
  Path File(std::string_view bytes) {
    WriteBytes(file_, bytes);
    return file_;
  }
  std::string Bytes() const { return ReadBytes(file_); }

  TempDir dir_;
  Path file_ = dir_.path() / "member.ini";
};

struct ReadCase {
  std::string file, section, key;
  bool zeroFlag;
  std::string expected;
};

TEST_F(ProfileTest, ReadIniStringFollowsTheFileRules) {
  const std::string longValue(10000, 'x');
  const ReadCase cases[] = {
      {"[S]\r\nk=v\r\n", "S", "k", false, "v"},
      // names match with ASCII letter case ignored
      {"[description]\r\nTEXT=hi\r\n", "Description", "text", false, "hi"},
      {"[\xC4]\r\nk=v\r\n", "\xE4", "k", false, ""},
      // blanks (space, tab, VT) around key and value; "=" inside the value
      {"[S]\r\n \t\vk \v= \t a=b \v\r\n", "S", "k", false, "a=b"},
      // the caller's names lose spaces only
      {"[S]\r\nk=v\r\n", "  S ", " k  ", false, "v"},
      {"[S]\r\nk=v\r\n", "S", "\tk", false, ""},
      // first entry of a key, first section of a name
      {"[S]\r\nk=1\r\nK=2\r\n", "S", "k", false, "1"},
      {"[S]\r\nk=1\r\n[s]\r\nk=2\r\nj=3\r\n", "S", "j", false, ""},
      // headers: blanks, text after "]", name to the first "]", no "]"
      {"  [ S \t] tail\r\nk=v\r\n", "S", "k", false, "v"},
      {"[S]x]\r\nk=v\r\n", "S", "k", false, "v"},
      {"[S\r\nk=v\r\n", "S", "k", false, "v"},
      {"[]\r\nk=v\r\n", "", "k", false, "v"},
      // comments, "#" lines, lines without "=", lines before the first header
      {"[S]\r\n;k=1\r\n  ;k=2\r\nk=3\r\n", "S", "k", false, "3"},
      {"[S]\r\n;k=1\r\n", "S", ";k", false, ""},
      {"[S]\r\n#k=1\r\n", "S", "#k", false, "1"},
      {"[S]\r\nname3\r\n", "S", "name3", false, ""},
      {"[S]\r\n=v\r\n", "S", "", false, "v"},
      {"k=v\r\n[S]\r\n", "S", "k", false, ""},
      {"k=v\r\n[S]\r\n", "", "k", false, ""},
      // a BOM is part of line 1
      {"\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", false, ""},
      // one outer pair of matching quotes goes
      {"[S]\r\nk=\"a b\"\r\n", "S", "k", false, "a b"},
      {"[S]\r\nk=' a '\r\n", "S", "k", false, " a "},
      {"[S]\r\nk=\"'x'\"\r\n", "S", "k", false, "'x'"},
      {"[S]\r\nk=\"x'\r\n", "S", "k", false, "\"x'"},
      {"[S]\r\nk=\"\r\n", "S", "k", false, "\""},
      {"[S]\r\nk=\"abc\r\n", "S", "k", false, "\"abc"},
      {"[S]\r\nk=\"\"\r\n", "S", "k", true, "0"},
      // zeroFlag: only a missing or empty value reads "0"
      {"[S]\r\nk=\r\n", "S", "k", false, ""},
      {"[S]\r\nk=\r\n", "S", "k", true, "0"},
      {"[S]\r\nk=0\r\n", "S", "k", false, "0"},
      {"[S]\r\nk=7\r\n", "S", "k", true, "7"},
      {"[S]\r\n", "S", "k", true, "0"},
      {"", "S", "k", true, "0"},
      // line endings: LF, CR, mixed
      {"[S]\nk=1\nj=2\n", "S", "j", false, "2"},
      {"[S]\rk=1\rj=2", "S", "j", false, "2"},
      {"[S]\r\nk=1\rj=2\nl=3\r\n", "S", "l", false, "3"},
      {"[S]\r\r\nk=1", "S", "k", false, "1"},
      // NUL bytes never reach the caller
      {"[S]\r\nk=v\0\0"s, "S", "k", false, "v"},
      {"[S]\r\nk=a\0b \r\n"s, "S", "k", false, "ab"},
      {"[S]\0\r\nk=v\r\n"s, "S", "k", false, "v"},
      // cut to 9,999 characters
      {"[S]\r\nk=" + longValue + "\r\n", "S", "k", false, longValue.substr(0, 9999)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadIniString(File(c.file), c.section, c.key, c.zeroFlag), c.expected)
        << Visible(c.file) << " [" << c.section << "] " << c.key;
    // The index of a text read once answers as the read of the file does.
    EXPECT_EQ(IniIndex(c.file).ReadString(c.section, c.key, c.zeroFlag), c.expected)
        << "index: " << Visible(c.file) << " [" << c.section << "] " << c.key;
  }
}

// The index's table of a long section grows as it is read: every key is still found,
// the first of a key in any letter case wins, and a key that is not there is not.
TEST(IniIndexTest, ASectionOfManyKeysAnswersAsTheOneCallRead) {
  std::string text = "[S]\r\n";
  for (int i = 0; i < 1000; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 1000; i += 7) text += "KEY" + std::to_string(i) + "=again\r\n";
  text += "[T]\r\nKey5=other\r\n";
  const IniIndex index(text);
  for (int i = 0; i < 1001; ++i) {
    const std::string key = "key" + std::to_string(i);
    ASSERT_EQ(index.ReadString("s", key, false), ReadIniStringIn(text, "S", key, false)) << key;
  }
  EXPECT_EQ(index.ReadString("S", "key7", false), "7");
  EXPECT_EQ(index.ReadString("S", "key1000", false), "");
  EXPECT_EQ(index.ReadString("T", "key5", false), "other");
}

struct SectionCase {
  std::string file, section, expected;
};

TEST_F(ProfileTest, ReadIniSectionReturnsTheEntryLines) {
  const std::string big(40000, 'b');
  const SectionCase cases[] = {
      {"[S]\r\na=1\r\nb=2\r\na=3\r\n[T]\r\nt=1\r\n", "s", "a=1\0b=2\0a=3"s},
      // comments and blank lines are no entries; lines without "=" are
      {"[S]\r\n  a = 1 \t\r\n;c\r\n \t\v\r\n\r\nname3\r\n#x\r\n=v\r\n", "S",
       "a = 1\0name3\0#x\0=v"s},
      {"[S]\r\nk=\"q\"\r\n", "S", "k=\"q\""},
      {"[S]\r\n;only\r\n\r\n[T]\r\nt=1\r\n", "S", ""},
      {"[T]\r\nt=1\r\n", "S", ""},
      {"x=1\r\n[S]\r\n", "S", ""},
      {"[S]\r\na=1\r\n[s]\r\nb=2\r\n", "S", "a=1"},
      // NULs: as the last line ending, after the last line break, inside a line
      {"[S]\r\na=1\r\nb=2\0\0"s, "S", "a=1\0b=2"s},
      {"[S]\r\na=1\r\n\0\0"s, "S", "a=1"},
      {"[S]\r\na\0=1\r\n\0\r\nb=2"s, "S", "a=1\0b=2"s},
      {"[S]\na=1\rb=2\r\n", "S", "a=1\0b=2"s},
      // never cut
      {"[S]\r\nk=" + big + "\r\nj=" + big + "\r\n", "S", "k=" + big + '\0' + "j=" + big},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Visible(ReadIniSection(File(c.file), c.section)), Visible(c.expected))
        << Visible(c.file);
    EXPECT_EQ(Visible(IniIndex(c.file).ReadSection(c.section)), Visible(c.expected))
        << "index: " << Visible(c.file);
  }
}

struct WriteCase {
  std::string before, section, key, value, after;
};

TEST_F(ProfileTest, WriteIniStringChangesOnlyItsLine) {
  const WriteCase cases[] = {
      // in place, keeping the key as the file spells it
      {"[s]\r\nKey=old\r\nz=1\r\n", "S", "KEY", "new", "[s]\r\nKey=new\r\nz=1\r\n"},
      {"[S]\r\n \tKey \v=  old  \r\nz=1\r\n", "S", "key", "new", "[S]\r\nKey=new\r\nz=1\r\n"},
      {"[S]\nk=old\nz=1\n", "S", "k", "new", "[S]\nk=new\r\nz=1\n"},
      {"[S]\r\nk=old", "S", "k", "new", "[S]\r\nk=new\r\n"},
      {"[S]\r\nk=old\0\0"s, "S", "k", "new", "[S]\r\nk=new\r\n"},
      {"[S]\r\nk=1\r\nk=2\r\n", "S", "k", "9", "[S]\r\nk=9\r\nk=2\r\n"},
      {"[S]\r\nk=1\r\n", "S", "k", "", "[S]\r\nk=\r\n"},
      {"[S]\r\na=1\r\n[S]\r\nk=2\r\n", "S", "k", "9", "[S]\r\na=1\r\nk=9\r\n[S]\r\nk=2\r\n"},
      // new key: after the last entry line, so trailing comments and blanks stay below
      {"[S]\r\na=1\r\n;c\r\n\r\n[T]\r\n", "S", "k", "v", "[S]\r\na=1\r\nk=v\r\n;c\r\n\r\n[T]\r\n"},
      {"[S]\r\na=1\r\nname3\r\n;c\r\n", "S", "k", "v", "[S]\r\na=1\r\nname3\r\nk=v\r\n;c\r\n"},
      {"[S]\r\n;c\r\n[T]\r\n", "S", "k", "v", "[S]\r\nk=v\r\n;c\r\n[T]\r\n"},
      {"[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"[S]\0\0"s, "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"[S]\r\na=1\0\0"s, "S", "k", "v", "[S]\r\na=1\r\nk=v\r\n"},
      {"[S]\ra=1\r[T]\r", "S", "k", "v", "[S]\ra=1\rk=v\r\n[T]\r"},
      {"[S]\r\n;k=1\r\n", "S", ";k", "2", "[S]\r\n;k=2\r\n;k=1\r\n"},
      // new section at the end, CRLF first unless the file ends with LF
      {"", "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"[A]\r\nx=1\r\n", "S", "k", "v", "[A]\r\nx=1\r\n[S]\r\nk=v\r\n"},
      {"[A]\r\nx=1\r\n\r\n", "S", "k", "v", "[A]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n"},
      {"[A]\r\nx=1", "S", "k", "v", "[A]\r\nx=1\r\n[S]\r\nk=v\r\n"},
      {"x\n", "S", "k", "v", "x\n[S]\r\nk=v\r\n"},
      {"x\r", "S", "k", "v", "x\r\r\n[S]\r\nk=v\r\n"},
      {"[A]\r\nx=1\0\0"s, "S", "k", "v", "[A]\r\nx=1\r\n[S]\r\nk=v\r\n"},
      {"k=1\r\n", "S", "k", "v", "k=1\r\n[S]\r\nk=v\r\n"},
      {"Data \0 before \0 first \0 section"s, "section1", "key1", "string1",
       "Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n"s},
      // a file of NULs is one empty line; "[" and "[]" head the section ""; the key ""
      {"\0\0\0"s, "S", "k", "v", "\r\n[S]\r\nk=v\r\n"},
      {"[\r\nk=1\r\n", "", "k", "2", "[\r\nk=2\r\n"},
      {"[]\r\nk=1", "", "j", "2", "[]\r\nk=1\r\nj=2\r\n"},
      {"[S]\r\n=v\r\nname3\r\n", "S", "", "w", "[S]\r\n=w\r\nname3\r\n"},
      {"[S]\r\nname3\r\n", "S", "name3", "w", "[S]\r\nname3\r\nname3=w\r\n"},
      // a BOM joins line 1, so a header there is no header
      {"\xEF\xBB\xBF", "S", "k", "v", "\xEF\xBB\xBF\r\n[S]\r\nk=v\r\n"},
      {"\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "v", "\xEF\xBB\xBF[S]\r\nk=1\r\n[S]\r\nk=v\r\n"},
      // names lose spaces; the value is written exactly as given
      {"", " S ", " k ", " v\t", "[S]\r\nk= v\t\r\n"},
      {"[S]\r\n", "S", "k", "a\r\nb=c", "[S]\r\nk=a\r\nb=c\r\n"},
  };
  for (const auto& c : cases) {
    WriteIniString(File(c.before), c.section, c.key, c.value);
    EXPECT_EQ(Visible(Bytes()), Visible(c.after))
        << Visible(c.before) << " [" << c.section << "] " << c.key << "=" << c.value;
  }
}

struct SectionWriteCase {
  std::string before, section, sectionText, after;
};

TEST_F(ProfileTest, WriteIniSectionReplacesTheEntryLines) {
  const SectionWriteCase cases[] = {
      {"[S]\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\ne=5\r\n[T]\r\nt=1\r\n", "s", "x=1\0y=2"s,
       "[S]\r\nx=1\r\ny=2\r\n[T]\r\nt=1\r\n"},
      // comment and blank lines stay after the new lines, in their order
      {"[S]\r\n;top\r\na=1\r\n;mid\r\nb=2\r\n\r\n[T]\r\n", "S", "x=1",
       "[S]\r\n;top\r\nx=1\r\n;mid\r\n\r\n[T]\r\n"},
      {"[S]\r\n;c\r\n", "S", "x=1", "[S]\r\nx=1\r\n;c\r\n"},
      {"[S]\na=1\n;c\n[T]\n", "S", "x=1", "[S]\nx=1\r\n;c\n[T]\n"},
      // a blank LF line that comes to follow a lone CR stays a line of its own
      {"[S]\r\ne1=1\r\n;c\re2=2\n\n[T]", "S", "x=1", "[S]\r\nx=1\r\n;c\r\r\n[T]"},
      {"[S]\ra=1\n\n;d\n", "S", "", "[S]\r\r\n;d\n"},
      // lines are written unchanged, so "[Name]" becomes a header
      {"[S]\r\na=1\r\n[T]\r\nt=1\r\n", "S", "x=1\0[New]\0y=2"s,
       "[S]\r\nx=1\r\n[New]\r\ny=2\r\n[T]\r\nt=1\r\n"},
      {"[S]\r\n", "S", "  a = 1 \0;c\0noeq\0\0z"s, "[S]\r\n  a = 1 \r\n;c\r\nnoeq\r\n\r\nz\r\n"},
      // no lines empties the section but keeps its header and comments
      {"[S]\r\na=1\r\n;c\r\nb=2\r\n", "S", "", "[S]\r\n;c\r\n"},
      {"", "S", "", "[S]\r\n"},
      // the last line's NUL ending goes with the entry, or gives way to CRLF
      {"[S]\r\na=1\0\0"s, "S", "x=1", "[S]\r\nx=1\r\n"},
      {"[S]\0\0"s, "S", "x=1", "[S]\r\nx=1\r\n"},
      {"[S]\r\n;c\r\na=1", "S", "x=1", "[S]\r\n;c\r\nx=1\r\n"},
      // first section only; missing sections are appended
      {"[]\r\na=1\r\n;c\r\n[]\r\nb=2\r\n", "", "x=1", "[]\r\nx=1\r\n;c\r\n[]\r\nb=2\r\n"},
      {"\0\0"s, "S", "x=1", "\r\n[S]\r\nx=1\r\n"},
      {"[S]\r\na=1\r\n[s]\r\nb=2\r\n", "S", "x=1", "[S]\r\nx=1\r\n[s]\r\nb=2\r\n"},
      {"[A]\r\nx=1", "S", "k=1\0k=2"s, "[A]\r\nx=1\r\n[S]\r\nk=1\r\nk=2\r\n"},
  };
  for (const auto& c : cases) {
    WriteIniSection(File(c.before), c.section, c.sectionText);
    EXPECT_EQ(Visible(Bytes()), Visible(c.after))
        << Visible(c.before) << " [" << c.section << "] " << Visible(c.sectionText);
  }
}

TEST_F(ProfileTest, SectionTextWithHeaderLinesReadsBackAsTwoSections) {
  const Path file = File("[S]\r\na=1\r\n;note\r\n[T]\r\nt=1\r\n");
  WriteIniSection(file, "S", "x=1\0[Made]\0y=2"s);
  EXPECT_EQ(ReadIniSection(file, "S"), "x=1");
  EXPECT_EQ(ReadIniSection(file, "made"), "y=2");
  EXPECT_EQ(ReadIniSection(file, "T"), "t=1");
}

TEST_F(ProfileTest, EditsKeepEveryOtherByteOfAMessyFile) {
  const std::string before =
      ";top comment\r\n"
      "[Main]\n"
      "  Name = Old \r\n"
      "name=dup\r"
      "\r\n"
      "; about Main\r\n"
      "[Other]\r\n"
      "a\0b=1\r\n"
      "x=1\r\n"
      "[main]\r\n"
      "Name=second\r\n"
      "[List]\r\n"
      "e1=1\r\n"
      ";keep\r\n"
      "e2=2\0\0"s;
  const Path file = File(before);
  WriteIniString(file, "MAIN", "name", "New");
  WriteIniString(file, "Main", "Added", "1");
  WriteIniString(file, "Other", "x", "2");
  WriteIniSection(file, "List", "n1=1\0[Fresh]\0f=1"s);
  WriteIniString(file, "Extra", "k", "v");
  const std::string after =
      ";top comment\r\n"
      "[Main]\n"
      "Name=New\r\n"
      "name=dup\r"
      "Added=1\r\n"
      "\r\n"
      "; about Main\r\n"
      "[Other]\r\n"
      "a\0b=1\r\n"
      "x=2\r\n"
      "[main]\r\n"
      "Name=second\r\n"
      "[List]\r\n"
      "n1=1\r\n"
      "[Fresh]\r\n"
      "f=1\r\n"
      ";keep\r\n"
      "[Extra]\r\n"
      "k=v\r\n"s;
  EXPECT_EQ(Visible(Bytes()), Visible(after));
  EXPECT_EQ(ReadIniString(file, "other", "AB", false), "1");
  EXPECT_EQ(ReadIniSection(file, "Main"), "Name=New\0name=dup\0Added=1"s);
  EXPECT_EQ(ReadIniSection(file, "Fresh"), "f=1");
}

TEST_F(ProfileTest, MissingFileReadsEmptyAndIsCreatedByAWrite) {
  const Path missing = dir_.path() / "new.ini";
  EXPECT_EQ(ReadIniString(missing, "S", "k", false), "");
  EXPECT_EQ(ReadIniString(missing, "S", "k", true), "0");
  EXPECT_EQ(ReadIniSection(missing, "S"), "");
  EXPECT_FALSE(std::filesystem::exists(missing));

  WriteIniString(missing, "S", "k", "v");
  EXPECT_EQ(ReadBytes(missing), "[S]\r\nk=v\r\n");
  const Path other = dir_.path() / "other.ini";
  WriteIniSection(other, "S", "a=1\0b=2"s);
  EXPECT_EQ(ReadBytes(other), "[S]\r\na=1\r\nb=2\r\n");
}

TEST_F(ProfileTest, FailedWritesThrow) {
  const Path inMissingFolder = dir_.path() / "nowhere" / "x.ini";
  EXPECT_THROW(WriteIniString(inMissingFolder, "S", "k", "v"), Error);
  EXPECT_THROW(WriteIniSection(inMissingFolder, "S", "k=v"), Error);
  EXPECT_FALSE(std::filesystem::exists(inMissingFolder.parent_path()));

  const Path folder = dir_.path() / "folder.ini";
  std::filesystem::create_directory(folder);
  EXPECT_THROW(WriteIniString(folder, "S", "k", "v"), Error);
}

TEST_F(ProfileTest, WriteToAReadOnlyFileThrows) {
  const Path readOnly = File("[S]\r\nk=1\r\n");
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  if (std::ofstream(readOnly, std::ios::app)) GTEST_SKIP() << "read-only files are writable here";
  EXPECT_THROW(WriteIniString(readOnly, "S", "k", "2"), Error);
  EXPECT_THROW(WriteIniSection(readOnly, "S", "k=2"), Error);
  EXPECT_EQ(ReadBytes(readOnly), "[S]\r\nk=1\r\n");
}

TEST(ProfileInMemory, ReadsSeeWhatWritesLeave) {
  std::string text = "[S]\r\n;c\r\n";
  text = WithIniString(text, "S", "k", " \"v\" ");
  text = WithIniString(text, "T", "n", "1");
  EXPECT_EQ(ReadIniStringIn(text, "s", "K", false), "v");
  EXPECT_EQ(ReadIniSectionIn(text, "S"), "k= \"v\"");
  text = WithIniSection(text, "T", "a=1\0b=2"s);
  EXPECT_EQ(ReadIniSectionIn(text, "T"), "a=1\0b=2"s);
  EXPECT_EQ(Visible(text), Visible("[S]\r\nk= \"v\" \r\n;c\r\n[T]\r\na=1\r\nb=2\r\n"));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The append of an edit line on the whole text: the section's entries and then line,
// unless an entry is line already (outer blanks and letter case aside).
std::string AppendedIn(const std::string& text, const std::string& section,
                       const std::string& line) {
  const std::string wanted = LowerAscii(TrimIniBlanks(line));
  std::string entries;
  for (const auto& entry : SplitSectionText(ReadIniSectionIn(text, section))) {
    if (LowerAscii(entry) == wanted) return text;
    entries += entry;
    entries += '\0';
  }
  return WithIniSection(text, section, entries + line);
}

// Random ini texts with the awkward parts (duplicate and unclosed headers, lone CR,
// LF, NULs inside and at the end, no final line break) and random edits: the cut
// document must give the bytes that the whole-text functions give, edit by edit, and
// so must one that borrows the text, whose changes from it rebuild its text. Runs of
// edits on one section take the document's line-by-line way.
TEST(IniDocument, GivesTheBytesOfTheWholeTextFunctions) {
  std::mt19937 rng(20261222);
  auto pick = [&](const auto& choices) { return choices[rng() % std::size(choices)]; };
  const std::string lines[] = {"[S]", "[s]", "  [T] x", "[U",      "[]",      "k=v", "K = w",
                               ";c",  "",    "x",       "j=\"q\"", "a=1\0b"s, " \t"};
  const std::string endings[] = {"\r\n", "\r\n", "\n", "\r", "\0\r\n"s};
  const std::string sections[] = {"S", "T", "U", "", "V", " s "};
  const std::string keys[] = {"k", "K", "j", "new", "a", " n2", "\tk", "[k", ";k", "n\0ul"s, "a=b"};
  const std::string values[] = {"1", "", " spaced ", "x=y", "tail ", "v\0"s, "\"q\"", "c\rr"};
  const std::string sectionTexts[] = {"", "a=1", "a=1\0b=2"s, "1=1\0[W]"s, "[S]\0k=2"s, "\r"};
  EXPECT_FALSE(IniDocument("[S]\r\n").ChangesFrom("[S]\r\n").has_value());  // holds a copy
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) text += pick(lines) + pick(endings);
    if (rng() % 4 == 0) text += pick(lines);
    if (rng() % 6 == 0) text += std::string(rng() % 3 + 1, '\0');
    IniDocument document(text);
    const std::string original = text;
    IniDocument borrowing = IniDocument::Borrowing(original);
    // The same edits, its written lines joined now and then: it reads and changes alike.
    IniDocument joined = IniDocument::Borrowing(original);
    std::string section = pick(sections);
    for (int edit = 0; edit < 16; ++edit) {
      if (rng() % 4 == 0) section = pick(sections);
      const unsigned op = rng() % 5;
      if (op >= 3) {
        std::string line = pick(keys) + "=" + pick(values);
        if (rng() % 3 == 0) line = pick(keys) + "=" + std::to_string(rng() % 40);
        text = AppendedIn(text, section, line);
        document.AppendEntry(section, line);
        borrowing.AppendEntry(section, line);
        joined.AppendEntry(section, line);
      } else if (op >= 1) {
        const std::string key = pick(keys), value = pick(values);
        text = WithIniString(text, section, key, value);
        document.WriteString(section, key, value);
        borrowing.WriteString(section, key, value);
        joined.WriteString(section, key, value);
      } else {
        const std::string sectionText = pick(sectionTexts);
        text = WithIniSection(text, section, sectionText);
        document.WriteSection(section, sectionText);
        borrowing.WriteSection(section, sectionText);
        joined.WriteSection(section, sectionText);
      }
      ASSERT_EQ(Visible(document.Text()), Visible(text)) << "round " << round << " edit " << edit;
      ASSERT_EQ(Visible(borrowing.Text()), Visible(text)) << "round " << round << " edit " << edit;
      if (edit % 3 == 2) joined.JoinWrittenLines();
      ASSERT_EQ(Visible(joined.Text()), Visible(text)) << "round " << round << " edit " << edit;
      for (const IniDocument* borrower : {&borrowing, &joined}) {
        const auto changes = borrower->ChangesFrom(original);
        ASSERT_TRUE(changes.has_value());
        std::string rebuilt;
        std::size_t read = 0;
        for (const auto& change : *changes) {
          ASSERT_GE(change.from, read);
          rebuilt.append(original, read, change.from - read);
          ASSERT_EQ(change.at, rebuilt.size());
          rebuilt += change.now;
          read = change.from + change.length;
        }
        rebuilt.append(original, read);
        ASSERT_EQ(Visible(rebuilt), Visible(text)) << "round " << round << " edit " << edit;
      }
      const IniIndex index(text);
      for (const auto& s : sections) {
        const std::string entries = ReadIniSectionIn(text, s);
        ASSERT_EQ(index.ReadSection(s), entries) << Visible(text);
        ASSERT_EQ(index.HasSection(s), IniDocument(text).HasSection(s)) << Visible(text);
        ASSERT_EQ(document.ReadSection(s), entries) << Visible(text);
        ASSERT_EQ(borrowing.HasEntries(s), !entries.empty()) << Visible(text);
        for (const auto& entry : SplitSectionText(entries)) {
          ASSERT_TRUE(borrowing.HasEntry(s, LowerAscii(entry))) << Visible(text) << " " << entry;
        }
        ASSERT_FALSE(borrowing.HasEntry(s, "absent=1"));
        for (const auto& k : keys) {
          ASSERT_EQ(index.ReadString(s, k, false), ReadIniStringIn(text, s, k, false))
              << Visible(text) << " [" << s << "] " << k;
          ASSERT_EQ(borrowing.EntryValue(s, k), IniDocument(text).EntryValue(s, k))
              << Visible(text) << " [" << s << "] " << k;
        }
        for (const auto& k : keys) {
          ASSERT_EQ(document.ReadString(s, k, true), ReadIniStringIn(text, s, k, true))
              << Visible(text) << " [" << s << "] " << k;
        }
      }
    }
  }
}

// What taking the first matching entry line out of section leaves: the lines of the
// whole text walked one by one, the matched line's bytes erased. matches sees each entry's
// text less its outer blanks.
template <typename Matches>
std::string WithoutFirstEntry(const std::string& text, std::string_view section, Matches matches) {
  std::size_t body = text.size();
  while (body > 0 && text[body - 1] == '\0') --body;
  bool inSection = false, seen = false;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find_first_of("\r\n", begin);
    std::size_t contentEnd = std::min(end, body);
    if (end >= body) {
      end = text.size();
    } else {
      end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    }
    std::string content;
    for (char c : std::string_view(text).substr(begin, contentEnd - begin)) {
      if (c != '\0') content.push_back(c);
    }
    const std::string_view trimmed = TrimIniBlanks(content);
    if (!trimmed.empty() && trimmed.front() == '[') {
      std::string_view name = trimmed.substr(1);
      name = TrimIniBlanks(name.substr(0, name.find(']')));
      if (inSection) return text;
      inSection = !seen && EqualsIgnoringCase(name, TrimSpaces(section));
      seen = seen || inSection;
    } else if (inSection && !trimmed.empty() && trimmed.front() != ';' && matches(trimmed)) {
      return text.substr(0, begin) + text.substr(end);
    }
    begin = end;
  }
  return text;
}

// Many removals of one document, each against the same change made to the whole text:
// lines taken out by their text or their key, and sections written back without an entry.
TEST(IniDocument, TakesLinesOutAsTheWholeTextWould) {
  // A header ended by a lone CR, its only entry, an empty LF line: with the entry gone,
  // the CR and the LF are one line break, and a line set next goes after both.
  {
    const std::string original = "[S]\rk=v\r\n\n[T]\r\n";
    IniDocument document = IniDocument::Borrowing(original);
    ASSERT_TRUE(document.RemoveEntryLine("S", "k=v", true));
    document.WriteString("S", "n", "1");
    EXPECT_EQ(Visible(document.Text()), Visible(WithIniString("[S]\r\n[T]\r\n", "S", "n", "1")));
  }
  std::mt19937 rng(20261226);
  auto pick = [&](const auto& choices) { return choices[rng() % std::size(choices)]; };
  const std::string lines[] = {"[S]", "[s]", "[T]", "k=v",  "K = w", ";c",  "",
                               "x",   "a=1", "a=2", " b=3", "B=3",   " \t", "1=1"};
  const std::string endings[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\0\r\n"s};
  const std::string sections[] = {"S", "T", "U", " s "};
  const std::string keys[] = {"k", "a", "b", "new", "x"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 14);
    for (int i = 0; i < count; ++i) text += pick(lines) + pick(endings);
    if (rng() % 4 == 0) text += pick(lines);
    if (rng() % 6 == 0) text += std::string(rng() % 3 + 1, '\0');
    const std::string original = text;
    IniDocument document = IniDocument::Borrowing(original);
    std::string section = pick(sections);
    for (int edit = 0; edit < 24; ++edit) {
      if (rng() % 5 == 0) section = pick(sections);
      const std::vector<std::string> entries = SplitSectionText(ReadIniSectionIn(text, section));
      std::string entry = entries.empty() || rng() % 5 == 0
                              ? pick(keys) + "=" + std::to_string(rng() % 3)
                              : entries[rng() % entries.size()];
      const bool ignoreCase = rng() % 2 == 0;
      if (rng() % 3 == 0) entry = LowerAscii(entry);
      bool taken = false;
      bool rewrites = false;
      std::string now = text;
      switch (rng() % 6) {
        case 0:
        case 1:
          now = WithoutFirstEntry(text, section, [&](std::string_view t) {
            return ignoreCase ? EqualsIgnoringCase(t, entry) : t == entry;
          });
          taken = document.RemoveEntryLine(section, entry, ignoreCase);
          break;
        case 2: {
          const std::string key = pick(keys);
          now = WithoutFirstEntry(text, section, [&](std::string_view t) {
            const std::size_t eq = t.find('=');
            return eq != std::string_view::npos &&
                   EqualsIgnoringCase(TrimIniBlanks(t.substr(0, eq)), key);
          });
          taken = document.RemoveKeyLine(section, key);
          break;
        }
        case 3: {
          std::string rest;
          bool dropped = false;
          for (const auto& e : entries) {
            if (!dropped && EqualsIgnoringCase(e, entry)) {
              dropped = true;
              continue;
            }
            if (!rest.empty()) rest += '\0';
            rest += e;
          }
          if (dropped) now = WithIniSection(text, section, rest.empty() ? "1=1" : rest);
          taken = document.WriteSectionWithout(section, entry, "1=1");
          rewrites = true;
          ASSERT_EQ(taken, dropped);
          break;
        }
        case 4: {
          const std::string line = pick(keys) + "=" + std::to_string(rng() % 3);
          now = AppendedIn(text, section, line);
          document.AppendEntry(section, line);
          break;
        }
        default: {
          const std::string key = pick(keys),
                            value = std::to_string(rng() % 3) + (rng() % 2 ? " " : "");
          now = WithIniString(text, section, key, value);
          document.WriteString(section, key, value);
          break;
        }
      }
      // A line taken out changes the text (a section written back may not).
      if (taken && !rewrites) {
        ASSERT_NE(Visible(now), Visible(text)) << "round " << round << " edit " << edit;
      }
      text = now;
      ASSERT_EQ(Visible(document.Text()), Visible(text)) << "round " << round << " edit " << edit;
      for (const auto& s : sections) {
        ASSERT_EQ(document.ReadSection(s), ReadIniSectionIn(text, s)) << Visible(text);
        for (const auto& k : keys) {
          ASSERT_EQ(document.EntryValue(s, k), IniDocument(text).EntryValue(s, k)) << Visible(text);
        }
      }
    }
  }
}

// A section of many keys, written, taken out and written again in a random order
// (the keys' letter case changing): every key is found as the whole text has it.
TEST(IniDocument, FindsEveryKeyOfALongSectionAsItsLinesComeAndGo) {
  std::mt19937 rng(20261226);
  std::string text = "[S]\r\n";
  IniDocument document(text);
  std::vector<std::string> keys;
  for (int i = 0; i < 600; ++i) keys.push_back("Key" + std::to_string(i));
  std::vector<bool> there(keys.size(), false);
  for (int step = 0; step < 3000; ++step) {
    const std::size_t k = rng() % keys.size();
    const std::string key = rng() % 2 ? keys[k] : LowerAscii(keys[k]);
    if (rng() % 3 == 0) {
      ASSERT_EQ(document.RemoveKeyLine("S", key), bool(there[k])) << step;
      there[k] = false;
    } else {
      document.WriteString("S", key, std::to_string(step));
      there[k] = true;
    }
    if (step % 500 == 499) {
      text = document.Text();
      for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(document.EntryValue("S", keys[i]), IniDocument(text).EntryValue("S", keys[i]))
            << step << " " << keys[i];
        ASSERT_EQ(document.EntryValue("S", keys[i]).has_value(), bool(there[i])) << keys[i];
      }
    }
  }
}

}  // namespace
}  // namespace orvane
