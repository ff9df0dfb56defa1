/*
 * Pins the small text and byte helpers by tables and short calls, with the edge cases where they
 * could go wrong: empty input, bytes above 0x7F, NULs and numbers at their limit.
 */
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
  // The three trims take more in turn: spaces only, then tabs too, then vertical tabs as well.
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
  // The two bytes differ by 0x20, as the two cases of an ASCII letter do, yet they are no ASCII
  // letters.
  EXPECT_FALSE(EqualsIgnoringCase("\xC4", "\xE4"));
  EXPECT_FALSE(EqualsIgnoringCase("[", "{"));  // 0x5B and 0x7B differ by the case bit
}

TEST(ReplaceAll, LeftToRightWithoutRescanning) {
  EXPECT_EQ(ReplaceAll("a\\nb\\n", "\\n", "\r\n"), "a\r\nb\r\n");
  // The first two letters become one a and the third is left, which makes aa. Looking at the
  // result again would give a.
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

TEST(ParseDigits, DigitsOnlyUpToTheLimit) {
  // The limit belongs to the range: 2147483647 passes for INT32_MAX and 2147483648 does not.
  // Leading zeros are fine, but a sign or a blank is refused.
  const struct {
    std::string_view text;
    std::uint64_t max;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", UINT64_MAX, 0},
      {"007", UINT64_MAX, 7},
      {"2147483647", INT32_MAX, 2147483647},
      {"2147483648", INT32_MAX, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},  // one past: no wrap
      {"99999999999999999999999", UINT64_MAX, std::nullopt},
      {"", UINT64_MAX, std::nullopt},
      {"-1", UINT64_MAX, std::nullopt},
      {"+1", UINT64_MAX, std::nullopt},
      {" 1", UINT64_MAX, std::nullopt},
      {"1a", UINT64_MAX, std::nullopt},
      {"10", 9, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDigits(c.text, c.max), c.value) << c.text;
}

TEST(Hex32, EightLowerCaseDigitsWithLeadingZeros) {
  EXPECT_EQ(Hex32(0), "00000000");
  EXPECT_EQ(Hex32(0xabc), "00000abc");
  EXPECT_EQ(Hex32(0xDEADBEEF), "deadbeef");
  EXPECT_EQ(Hex32(0xffffffff), "ffffffff");
}

TEST(LittleEndian, ReadsWhatItWrites) {
  // The lowest byte comes first, and this fixed text pins that: the loop below would pass with any
  // order the two functions share.
  EXPECT_EQ(LittleEndian32(0x01020304u), std::string("\x04\x03\x02\x01", 4));
  for (std::uint32_t v : {0u, 1u, 0x80u, 0xFFFFFFFFu, 0x12345678u}) {
    EXPECT_EQ(ReadLittleEndian32(LittleEndian32(v)), v);
  }
}

}  // namespace
}  // namespace orvane
