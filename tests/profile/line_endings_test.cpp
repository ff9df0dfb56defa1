#include "profile/line_endings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/error.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;

TEST(NormalizeLineEndings, EveryLineBreakBecomesOneCrLf) {
  struct Case {
    std::string before, after;
  } const cases[] = {
      {"", ""},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\rb", "a\r\nb"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"a\n\rb\n\nc", "a\r\n\r\nb\r\n\r\nc"},
      {"a%CR%b%cr%", "a\r\nb%cr%"},
      // the text around a line break stays as it is, even where it spells part of
      // the marker; overlapping markers are taken from the left
      {"%CR\nCR%", "%CR\r\nCR%"},
      {"\n\n%CR\n%", "\r\n\r\n%CR\r\n%"},
      {"%CR\r\n", "%CR\r\n"},
      {"%CR%CR%", "\r\nCR%"},
      {"%%CR%%", "%\r\n%"},
      // no line break added at the end; NULs and other bytes stay
      {"k=v\0\0"s, "k=v\0\0"s},
      {"x\tY\xFF\r", "x\tY\xFF\r\n"},
  };
  test::TempDir dir;
  const Path file = dir.path() / "Package.ini";
  for (const auto& c : cases) {
    test::WriteBytes(file, c.before);
    NormalizeLineEndings(file);
    EXPECT_EQ(test::ReadBytes(file), c.after) << c.before;
    EXPECT_EQ(NormalizedLineEndings(c.before), c.after);
    EXPECT_EQ(NormalizedLineEndings(std::string(c.before)), c.after);  // given whole
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(NormalizeLineEndings, MissingFileIsAFailure) {
  test::TempDir dir;
  EXPECT_THROW(NormalizeLineEndings(dir.path() / "gone.ini"), Error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone.ini"));
}

}  // namespace
}  // namespace orvane
