/*
 * Checks how ParseWholeNumber reads decimal text as a 32-bit whole number, and which texts give no
 * value at all.
 */
#include "package/content_id.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(ParseWholeNumber, NearestWholeNumberHalvesToEven) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  // The range applies after rounding: 2147483647.4 goes down to the largest value and is accepted,
  // while 2147483647.5 would become 2147483648 and gives none. The smallest value is written as a
  // subtraction because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"0", 0},
      {"1000", 1000},
      {"007", 7},
      {" 12\t", 12},
      {"+5", 5},
      {"-3", -3},
      {"1500.5", 1500},
      {"1501.5", 1502},
      {"2.5", 2},
      {"3.5", 4},
      {"2.50001", 3},
      {"2.4999", 2},
      {"-2.5", -2},
      {"-2.6", -3},
      {"-0.5", 0},
      {".5", 0},
      {"5.", 5},
      {"2147483647", 2147483647},
      {"2147483647.4", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483647.5", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace orvane
