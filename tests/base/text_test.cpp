#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"

namespace orvane {
namespace {

TEST(Trim, EachTakesItsOwnBlanks) {
  struct Case {
    std::string text, spaces, blanks, iniBlanks;
  };
  const Case cases[] = {
      {"  a|b  ", "a|b", "a|b", "a|b"},
      {"\ta b\t", "\ta b\t", "a b", "a b"},
      {" \v x \v ", "\v x \v", "\v x \v", "x"},
      {"   ", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimSpaces(c.text), c.spaces) << c.text;
    EXPECT_EQ(TrimBlanks(c.text), c.blanks) << c.text;
    EXPECT_EQ(TrimIniBlanks(c.text), c.iniBlanks) << c.text;
  }
}

TEST(LetterCase, OnlyAsciiLettersFold) {
  EXPECT_EQ(LowerAscii("MK9Game.INI \xC4"), "mk9game.ini \xC4");
  EXPECT_TRUE(EqualsIgnoringCase("MK9Game.INI", "mk9game.ini"));
  EXPECT_FALSE(EqualsIgnoringCase("mk9game.ini", "mk9game.in"));
  EXPECT_FALSE(EqualsIgnoringCase("\xC4", "\xE4"));
  EXPECT_FALSE(EqualsIgnoringCase("[", "{"));  // 0x5B and 0x7B differ by the case bit
}

TEST(ReplaceAll, LeftToRightWithoutRescanning) {
  EXPECT_EQ(ReplaceAll("a\\nb\\n", "\\n", "\r\n"), "a\r\nb\r\n");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("xyz", "q", "r"), "xyz");
  EXPECT_EQ(ReplaceAll("", "q", "r"), "");
}

TEST(SplitKeepingEmpty, EveryPieceCounts) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(SplitKeepingEmpty("", '|'), Pieces({""}));
  EXPECT_EQ(SplitKeepingEmpty("|a|", '|'), Pieces({"", "a", ""}));
  EXPECT_EQ(SplitKeepingEmpty(std::string("a\0b", 3), '\0'), Pieces({"a", "b"}));
}

TEST(LittleEndian, ReadsWhatItWrites) {
  EXPECT_EQ(LittleEndian32(0x01020304u), std::string("\x04\x03\x02\x01", 4));
  for (std::uint32_t v : {0u, 1u, 0x80u, 0xFFFFFFFFu, 0x12345678u}) {
    EXPECT_EQ(ReadLittleEndian32(LittleEndian32(v)), v);
  }
}

}  // namespace
}  // namespace orvane
