#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <vector>

#include "ui/layout.h"
#include "ui/twips.h"

namespace orvane {

void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << "}";
}

namespace {

TEST(Twips, PixelsAt96And144DotsPerInch) {
  EXPECT_EQ(TwipsToPixels(8910, 96), 594);
  EXPECT_EQ(TwipsToPixels(6690, 96), 446);
  EXPECT_EQ(TwipsToPixels(8910, 144), 891);
  EXPECT_EQ(TwipsToPixels(Rect{4440, 600, 4335, 2430}, 96), (Rect{296, 40, 289, 162}));
  // Halves round away from zero, as MulDiv rounds: 8985 * 144 / 1440 = 898.5.
  EXPECT_EQ(TwipsToPixels(8985, 144), 899);
  EXPECT_EQ(TwipsToPixels(-8985, 144), -899);
  EXPECT_EQ(TwipsToPixels(7, 96), 0);
  EXPECT_EQ(TwipsToPixels(8, 96), 1);
}

TEST(Twips, TheEnlargedPreviewSpansTheScreenAt16To9) {
  struct Case {
    Rect screen, window;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
      {{0, 0, 1600, 1200}, {0, 150, 1600, 900}},
      // Wider than 16:9: the window reaches beyond the top and bottom edges.
      {{0, 0, 2560, 1080}, {0, -180, 2560, 1440}},
      // The second screen of two keeps its own origin.
      {{1920, 0, 1600, 1200}, {1920, 150, 1600, 900}},
  };
  for (const auto& c : cases) EXPECT_EQ(EnlargedPreviewGeometry(c.screen), c.window);
}

TEST(Layout, ControlsKeepInsideTheirWindow) {
  // frmChar's explanation is wider than the window: it keeps its place and height and
  // ends as far from the right edge as it begins from the left one.
  const ControlLayout& label1 = Control(kFrmCharLayout, "Label1");
  EXPECT_EQ(ControlPixels(kFrmCharLayout, label1, 96), (Rect{8, 8, 478 - 16, 57}));
  EXPECT_EQ(ControlPixels(kFrmCharLayout, label1, 144), (Rect{12, 12, 717 - 24, 86}));
  const ControlLayout& cmdSave = Control(kFrmCharLayout, "cmdSave");
  EXPECT_EQ(ControlPixels(kFrmCharLayout, cmdSave, 144), (Rect{516, 852, 182, 38}));
  EXPECT_THROW(Control(kForm1Layout, "File1"), std::out_of_range);
}

TEST(Layout, TheCheckBoxGrowsToItsTextUpToTheColumn) {
  const ControlLayout& check = Control(kForm1Layout, "chkFilesOnly");
  EXPECT_EQ(ControlWidthForText(check, 100, 96), 225);
  EXPECT_EQ(ControlWidthForText(check, 250, 96), 250);
  EXPECT_EQ(ControlWidthForText(check, 400, 96), 281);
  EXPECT_EQ(ControlWidthForText(check, 500, 144), 422);
  // Other controls keep their width.
  EXPECT_EQ(ControlWidthForText(Control(kForm1Layout, "cmdInstall"), 900, 96), 281);
}

}  // namespace
}  // namespace orvane
