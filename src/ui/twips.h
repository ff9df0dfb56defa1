#pragma once

// Window layouts are given in twips: 1/1440 inch, 15 to a pixel at 96 dots per inch.
namespace orvane {

// A rectangle on a plain grid: pixels, or twips where a layout gives it.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// twips × dpi / 1440, rounded half away from zero as MulDiv rounds.
int TwipsToPixels(int twips, int dpi);
Rect TwipsToPixels(const Rect& twips, int dpi);

// The font size the layouts were drawn for.
inline constexpr int kLayoutFontPoints = 8;

// The enlarged preview: the screen's full width at 16:9, centred vertically (on a
// screen wider than 16:9 it reaches beyond the top and bottom edges).
Rect EnlargedPreviewGeometry(const Rect& screen);

}  // namespace orvane
