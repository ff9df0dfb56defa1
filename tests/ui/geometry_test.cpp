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

TEST(Layout, LabelsEndAboveTheControlBelowThem) {
  // Every label of every window, at every dpi: its rectangle never reaches into a
  // control below it, which would have its top border painted over.
  for (const WindowLayout* window : {&kForm1Layout, &kFrmCharLayout}) {
    for (const int dpi : {96, 120, 144, 168, 192, 240}) {
      for (const ControlLayout& label : window->controls) {
        if (label.kind != ControlKind::Label) continue;
        const Rect l = ControlPixels(*window, label, dpi);
        EXPECT_GT(l.height, 0);
        for (const ControlLayout& other : window->controls) {
          if (other.kind == ControlKind::Label) continue;
          const Rect o = ControlPixels(*window, other, dpi);
          const bool overlap =
              l.left < o.Right() && o.left < l.Right() && l.top < o.Bottom() && o.top < l.Bottom();
          EXPECT_FALSE(overlap) << window->name << "." << label.name << " over " << other.name
                                << " at " << dpi << " dpi";
        }
      }
    }
  }
  // 3120 + 255 twips end 15 twips inside txtDesc at 3360: one pixel less at 96 dpi.
  EXPECT_EQ(ControlPixels(kForm1Layout, Control(kForm1Layout, "Label2"), 96),
            (Rect{296, 208, 185, 16}));
  EXPECT_EQ(ControlPixels(kFrmCharLayout, Control(kFrmCharLayout, "Label2"), 96),
            (Rect{16, 72, 257, 24}));
  // A label with room below it keeps its height.
  EXPECT_EQ(ControlPixels(kForm1Layout, Control(kForm1Layout, "Label1"), 96),
            (Rect{16, 16, 185, 17}));
}

TEST(Layout, AWindowTallerThanTheWorkAreaIsLaidOutAtALowerDpi) {
  struct Case {
    const WindowLayout* window;
    int dpi;
    Rect workArea;
    int fitting;
  };
  // A frame of 8 pixels at each side and a caption of 23 above.
  constexpr int kFrameWidth = 16, kFrameHeight = 39;
  const std::vector<Case> cases = {
      // At 96 dpi both windows fit a small screen as they are.
      {&kFrmCharLayout, 96, {0, 0, 1280, 680}, 96},
      {&kForm1Layout, 96, {0, 0, 1024, 728}, 96},
      // 192 dpi (or a scale of 2) on a screen 1000 pixels high: the sorter would be
      // 1198 pixels high; the main window, 892, still fits.
      {&kFrmCharLayout, 192, {0, 0, 1920, 1000}, 154},
      {&kForm1Layout, 192, {0, 0, 1920, 1000}, 192},
      // A task bar of 40 pixels at the bottom takes its share.
      {&kFrmCharLayout, 192, {0, 0, 1920, 960}, 147},
      // Too narrow rather than too low.
      {&kForm1Layout, 192, {0, 0, 800, 1200}, 126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window->name) + " at " + std::to_string(c.dpi));
    const int fitting = FittingDpi(*c.window, c.dpi, c.workArea, kFrameWidth, kFrameHeight);
    EXPECT_EQ(fitting, c.fitting);
    // Every control, the sorter's Load and Save buttons among them, lies on the screen.
    for (const ControlLayout& control : c.window->controls) {
      const Rect r = ControlPixels(*c.window, control, fitting);
      EXPECT_LE(r.Bottom() + kFrameHeight, c.workArea.Bottom()) << control.name;
      EXPECT_LE(r.Right() + kFrameWidth, c.workArea.Right()) << control.name;
    }
    EXPECT_LE(TwipsToPixels(c.window->clientHeightTwips, fitting) + kFrameHeight,
              c.workArea.height);
    // One dpi more would not fit.
    if (fitting < c.dpi) {
      EXPECT_TRUE(TwipsToPixels(c.window->clientHeightTwips, fitting + 1) + kFrameHeight >
                      c.workArea.height ||
                  TwipsToPixels(c.window->clientWidthTwips, fitting + 1) + kFrameWidth >
                      c.workArea.width);
    }
  }
}

TEST(Layout, AWindowIsMovedIntoTheWorkArea) {
  const Rect work{0, 0, 1920, 1000};
  EXPECT_EQ(KeepInWorkArea({100, 60, 700, 999}, work), (Rect{100, 1, 700, 999}));
  EXPECT_EQ(KeepInWorkArea({1500, 50, 700, 300}, work), (Rect{1220, 50, 700, 300}));
  EXPECT_EQ(KeepInWorkArea({100, 100, 300, 300}, work), (Rect{100, 100, 300, 300}));
  // Larger than the work area: its top-left corner stays on it.
  EXPECT_EQ(KeepInWorkArea({100, 100, 2000, 1100}, work), (Rect{0, 0, 2000, 1100}));
  // A second screen to the left of the first.
  EXPECT_EQ(KeepInWorkArea({-300, 900, 400, 300}, {-1280, 0, 1280, 1024}),
            (Rect{-400, 724, 400, 300}));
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
