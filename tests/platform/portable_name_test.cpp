/*
 * Checks which file names IsPortableName and NonPortableReason refuse, from one table of name
 * classes that two tests share. The first test asks both functions about every name in it. The
 * other gives the names to SafeJoin, which must take the accepted ones everywhere but the refused
 * ones only off Windows. A name added to the table is thus tested both ways.
 */
#include "platform/portable_name.h"

#include <gtest/gtest.h>

#include "platform/game_folder.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;

struct NameClass {
  const char* what;
  std::vector<std::string> refused;
  std::vector<std::string> accepted;  // the nearest names that are fine
};

// Built once, on first use. The s suffix matters for "nul\0byte": without it the string would end
// at "nul", which is refused as a device name, and the NUL byte would go untested.
const std::vector<NameClass>& NameClasses() {
  static const std::vector<NameClass> classes = {
      {"device names, in any case, with an extension, in any component",
       {"CON", "con", "Prn", "AUX", "nul", "COM1", "com9", "LPT1", "lpt9", "NUL.pak", "nul.tar.gz",
        "fighters\\NUL.pak", "fighters/Com3.ini", "a\\aux\\b", "CONIN$", "conout$.txt", "NUL .txt",
        "COM\xB9", "lpt\xC2\xB2.x"},
       {"CONSOLE", "NULL.pak", "COM0", "COM10", "LPT", "COMA", "fighters\\nul-x.pak", "auxiliary",
        "xCON", "con_.ini"}},
      {"a component ending in a dot or a space",
       {"a.", "name.ini.", "dir.\\x", "...", "a ", "dir \\x", "fighters\\x.pak "},
       {"a.b", ".hidden", "a..b", " a", "dir\\.x", ".\\x", "a\\.\\b"}},
      {"characters Windows refuses",
       {"a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b", "dir\\x*.pak"},
       {"a(b)", "a[b]", "a'b", "a#b", "a%b", "a{b}"}},
      {"control bytes",
       {"a\x01"s, "a\tb", "line\nbreak", "a\x1F"s, "nul\0byte"s, "dir\\\x7"s},
       {"a b", "a\x7F"s, "\xC3\xA9t\xC3\xA9.ini", "caf\xE9.ini"}},
      {"a first component beginning with \"-\"",
       {"-x", "-", "--help", "-dir\\x.pak", ".\\-x", "/-x"},
       {"a-b", "fighters\\-x.pak", "x-", "a\\-\\b"}},
  };
  return classes;
}

TEST(PortableName, RefusesEachClassAndSaysWhy) {
  for (const auto& c : NameClasses()) {
    SCOPED_TRACE(c.what);
    for (const auto& name : c.refused) {
      EXPECT_FALSE(IsPortableName(name)) << name;
      const auto reason = NonPortableReason(name);
      // Ends the test if there is no reason, since the next line dereferences it.
      ASSERT_TRUE(reason.has_value()) << name;
      EXPECT_FALSE(reason->empty()) << name;
    }
    for (const auto& name : c.accepted) {
      EXPECT_TRUE(IsPortableName(name)) << name;
      EXPECT_EQ(NonPortableReason(name), std::nullopt) << name;
    }
  }
}

TEST(PortableName, TheReasonNamesTheComponent) {
  // The reason must quote the bad component alone, with its extension but without the folder
  // before it. The names in this test are also in the refused lists, so the first test covers that
  // a reason exists.
  EXPECT_NE(NonPortableReason("fighters\\NUL.pak")->find("\"NUL.pak\""), std::string::npos);
  EXPECT_NE(NonPortableReason("dir.\\x")->find("\"dir.\""), std::string::npos);
  EXPECT_NE(NonPortableReason("a?b")->find('?'), std::string::npos);
  EXPECT_NE(NonPortableReason("-x")->find('-'), std::string::npos);
}

// Windows joins refuse what it would treat specially; elsewhere the package check
// refuses them, and joining keeps its own rules.
TEST(PortableName, OnlyTheWindowsJoinRefusesThem) {
  test::TempDir dir;
#ifdef _WIN32
  const bool joined = false;
#else
  const bool joined = true;
#endif
  for (const auto& c : NameClasses()) {
    SCOPED_TRACE(c.what);
    // The names left out, such as "a:b" and "/-x", are refused on every system, so joined would be
    // the wrong answer for them off Windows.
    for (const auto& name : c.refused) {
      // NUL bytes, ":" and a leading "/" never stay inside a folder.
      if (name.find_first_of(":\0"s) != std::string::npos || name[0] == '/') continue;
      EXPECT_EQ(SafeJoin(dir.path(), name).has_value(), joined) << name;
      EXPECT_EQ(IsSafeName(name), joined) << name;
    }
    for (const auto& name : c.accepted) {
      EXPECT_TRUE(SafeJoin(dir.path(), name).has_value()) << name;
    }
  }
}

}  // namespace
}  // namespace orvane
