// The Windows build only: the system's profile functions and ours get the same
// calls on two copies of a file, and must give the same results and bytes. Wine
// rewrites a whole file on every write, so writes stay on canonical files (CRLF,
// no blank lines, no comments, no blanks around "=") and section writes on
// key=value lines; reads also cover ordinary well-formed files.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/win32/windows_api.h"
#include "profile/profile.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Both read calls get this size and cut longer results short, so a case's text must stay well
// below it or the comparison would test the cut.
constexpr DWORD kBuffer = 65536;

// The default passed is "", so a missing key and a key with an empty value look the same here. The
// file needs its directory in the path: the system looks for a bare name in the Windows directory.
std::string SystemString(const Path& file, const std::string& section, const std::string& key) {
  std::string buffer(kBuffer, '\0');
  const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                                             kBuffer, PathToBytes(file).c_str());
  // The count leaves out the ending NUL, so cutting here drops the unused NULs that would
  // otherwise make every comparison fail.
  return buffer.substr(0, n);
}

// Entries each followed by a NUL; ours has no NUL after the last one.
std::string SystemSection(const Path& file, const std::string& section) {
  std::string buffer(kBuffer, '\0');
  const DWORD n = ::GetPrivateProfileSectionA(section.c_str(), buffer.data(), kBuffer,
                                              PathToBytes(file).c_str());
  std::string entries = buffer.substr(0, n);
  // Only one NUL goes: "a=1\0b=2\0" becomes "a=1\0b=2". The system's count already leaves out the
  // second NUL that ends the list. A missing section gives no bytes, and back() must not be called
  // on an empty string.
  if (!entries.empty() && entries.back() == '\0') entries.pop_back();
  return entries;
}

// One step that SystemWrite and OurWrite both carry out, each on its own file. With wholeSection
// set, key is empty and neither of them uses it.
struct Write {
  bool wholeSection;
  std::string section, key, value;  // value: the section text (NUL between lines) for a section
};

Write Key(std::string section, std::string key, std::string value) {
  return {false, std::move(section), std::move(key), std::move(value)};
}
// Text of several lines has to come from an "s" literal, as the cases do it: a plain literal would
// end at its first NUL and lose the lines after it.
Write Section(std::string section, std::string text) {
  return {true, std::move(section), "", std::move(text)};
}

void SystemWrite(const Path& file, const Write& w) {
  BOOL ok;
  if (w.wholeSection) {
    // For "a=1\0b=2" the call sees "a=1\0b=2\0\0". With a single NUL at the end the system would
    // read on past the string, looking for the empty entry that ends the list.
    const std::string text = w.value + '\0';  // c_str() adds the second NUL
    ok = ::WritePrivateProfileSectionA(w.section.c_str(), text.c_str(), PathToBytes(file).c_str());
  } else {
    ok = ::WritePrivateProfileStringA(w.section.c_str(), w.key.c_str(), w.value.c_str(),
                                      PathToBytes(file).c_str());
  }
  // ASSERT leaves only this function, not the test that called it, so the remaining steps still
  // run and may report further differences.
  ASSERT_TRUE(ok) << "system write failed, error " << ::GetLastError();
}

void OurWrite(const Path& file, const Write& w) {
  if (w.wholeSection) {
    // The section text goes in without a NUL at its end, the same form that SystemSection gives
    // back, so written and read sections can be compared as they are.
    WriteIniSection(file, w.section, w.value);
  } else {
    WriteIniString(file, w.section, w.key, w.value);
  }
}

// Three sections let a case change the first, the middle or the last one, and "Empty=" gives a key
// with no value. New cases for writing have to keep this canonical form.
const std::string kGame =
    "[General]\r\nName=Orvane\r\nCount=3\r\n[Paths]\r\nData=dlc\\temp\r\nEmpty=\r\n"
    "[Last]\r\nx=1\r\n";

struct OracleWriteCase {
  const char* what;
  std::optional<std::string> before;  // none: the file is missing
  std::vector<Write> writes;
};

TEST(SystemProfileFunctions, WritesOnCanonicalFilesGiveTheSameBytes) {
  const std::vector<OracleWriteCase> cases = {
      {"missing file", std::nullopt, {Key("S", "k", "v")}},
      {"empty file", "", {Key("S", "k", "v"), Key("S", "k2", "w")}},
      {"replace a value", kGame, {Key("General", "Count", "12")}},
      {"names match without regard to case; the file's case stays",
       kGame,
       {Key("general", "COUNT", "4"), Key("PATHS", "empty", "now")}},
      {"new key after the section's last entry",
       kGame,
       {Key("General", "New", "1"), Key("Paths", "Other", "2"), Key("Last", "y", "3")}},
      {"new section at the end", kGame, {Key("Added", "k", "v"), Key("Added", "k2", "v2")}},
      {"no line break at the end", "[S]\r\na=1", {Key("T", "b", "2")}},
      {"last line rewritten without its line break", "[S]\r\na=1", {Key("S", "a", "2")}},
      {"empty value and values with = and quotes",
       kGame,
       {Key("General", "Name", ""), Key("General", "Eq", "a=b"), Key("Paths", "Q", "\"q\"")}},
      {"first of duplicate sections and keys",
       "[S]\r\nk=1\r\nk=2\r\n[T]\r\nt=1\r\n[S]\r\nk=3\r\n",
       {Key("S", "k", "9"), Key("s", "n", "new")}},
      {"replace a section's entries",
       kGame,
       {Section("Paths", "One=1\0Two=2\0Two=3"s), Section("general", "Name=x"s)}},
      {"append a missing section", kGame, {Section("Fresh", "a=1\0b=2"s)}},
      {"section and key writes mixed",
       kGame,
       {Section("Last", "p=1\0q=2"s), Key("Last", "r", "3"), Key("Last", "p", "0")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case keeps files of an earlier case out, which the "missing file"
    // case depends on.
    TempDir dir;
    const Path system = dir.path() / "system.ini";
    const Path ours = dir.path() / "ours.ini";
    // No value and "" are different starts: without a value neither file is made, and the first
    // write on each side has to create it.
    if (c.before) {
      WriteBytes(system, *c.before);
      WriteBytes(ours, *c.before);
    }
    // Each step works on what the steps before it left. In the mixed case [Last] becomes p=1, q=2,
    // then gains r=3, then p turns to 0. Bytes are compared only after the last step, so a
    // difference that a later step covers up does not show.
    for (const auto& w : c.writes) {
      SystemWrite(system, w);
      OurWrite(ours, w);
    }
    EXPECT_EQ(ReadBytes(ours), ReadBytes(system));
    for (const auto& w : c.writes) {
      // Each side reads the file it wrote itself, with the names as the step spelled them, so
      // "general" must find [General] here too.
      EXPECT_EQ(ReadIniSection(ours, w.section), SystemSection(system, w.section)) << w.section;
      if (!w.wholeSection) {
        EXPECT_EQ(ReadIniString(ours, w.section, w.key, false),
                  SystemString(system, w.section, w.key))
            << w.section << "/" << w.key;
      }
    }
  }
}

// Keys and sections are separate lists, so a case can compare single values without the whole
// section: the case with blanks and comments reads keys of [S] but only [T] as a section.
struct OracleReadCase {
  const char* what;
  std::string file;
  std::vector<std::pair<std::string, std::string>> keys;  // section, key
  std::vector<std::string> sections;
};

TEST(SystemProfileFunctions, ReadsOfWellFormedFilesAgree) {
  std::vector<OracleReadCase> cases = {
      {"canonical",
       kGame,
       {{"General", "Name"},
        {"general", "name"},
        {"Paths", "Data"},
        {"Paths", "Empty"},
        {"Paths", "Missing"},
        {"Nowhere", "Name"},
        {" General ", " Count "}},
       {"General", "PATHS", "Last", "Nowhere"}},
      {"blanks, comments and blank lines",
       "; top comment\r\n\r\n[S]\r\n  key  =  a = b  \r\n\tTab\t=\tv\t\r\n;k=hidden\r\n"
       "  ; indented=comment\r\n\r\n#hash=kept\r\nnoequals\r\n[T]\r\n\r\n",
       {{"S", "key"}, {"S", "Tab"}, {"S", "#hash"}, {"S", "noequals"}, {"T", "x"}},
       {"T"}},
      {"quotes",
       "[Q]\r\nd=\"quoted\"\r\ns='single'\r\nn=\"'inner'\"\r\nopen=\"abc\r\nclose=abc\"\r\n"
       "mixed=\"abc'\r\nempty=\"\"\r\none=\"\r\nspaced=\" x \"\r\n",
       {{"Q", "d"},
        {"Q", "s"},
        {"Q", "n"},
        {"Q", "open"},
        {"Q", "close"},
        {"Q", "mixed"},
        {"Q", "empty"},
        {"Q", "one"},
        {"Q", "spaced"}},
       {"Q"}},
      {"first of duplicates",
       "[D]\r\nk=first\r\nK=second\r\n[d]\r\nk=third\r\nz=4\r\n",
       {{"D", "k"}, {"d", "z"}},
       {"D"}},
      {"LF and CR line ends",
       "[A]\na=1\nb=2\n[B]\rc=3\rd=4\r",
       {{"A", "b"}, {"B", "c"}, {"B", "d"}},
       {"A", "B"}},
  };
  // The A functions convert through the code page; 1252 maps these bytes there and back.
  if (::GetACP() == 1252) {
    // Holds one letter as a single byte, e9, and as the two bytes c3 a9. Our functions must hand
    // back both as stored, and find the section by its 8-bit name. Under another code page the
    // system's own conversion could change the bytes, so the case is not added there.
    cases.push_back({"8-bit bytes pass unchanged",
                     "[Caf\xe9]\r\nName=\xe9t\xe9\r\nutf8=\xc3\xa9\r\n",
                     {{"Caf\xe9", "Name"}, {"Caf\xe9", "utf8"}},
                     {"Caf\xe9"}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Path file = dir.path() / "read.ini";
    // One file is enough here, unlike in the write test, because neither side may change it. The
    // last check of the loop holds both to that.
    WriteBytes(file, c.file);
    for (const auto& [section, key] : c.keys) {
      EXPECT_EQ(ReadIniString(file, section, key, false), SystemString(file, section, key))
          << section << "/" << key;
    }
    for (const auto& section : c.sections) {
      EXPECT_EQ(ReadIniSection(file, section), SystemSection(file, section)) << section;
    }
    EXPECT_EQ(ReadBytes(file), c.file);
  }
}

}  // namespace
}  // namespace orvane

#endif  // _WIN32
