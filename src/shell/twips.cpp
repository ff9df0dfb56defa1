/*
 * Scales layout measures to pixels, rounding to the nearest, and derives the layout font and
 * preview rectangle.
 */
#include "shell/twips.h"

#include <cmath>

namespace orvane {

int TwipsToPixels(int twips, double logicalDpi) {
  return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}

QRect TwipsRect(int left, int top, int width, int height, double logicalDpi) {
  // Each value is rounded on its own: at 96 dpi, left 8 and width 8 each become 1.
  return QRect(TwipsToPixels(left, logicalDpi), TwipsToPixels(top, logicalDpi),
               TwipsToPixels(width, logicalDpi), TwipsToPixels(height, logicalDpi));
}

QFont LayoutFont(QFont base) {
  base.setPointSizeF(8.0);
  return base;
}

QRect EnlargedPreviewGeometry(const QRect& screen) {
  const double w = screen.width();
  const double h = w / 16.0 * 9.0;
  // Negative on wide screens: 2560×1080 gives h = 1440 and top = -180.
  const double top = (screen.height() - h) / 2.0;
  return QRect(screen.left(), screen.top() + static_cast<int>(std::lround(top)), screen.width(),
               static_cast<int>(std::lround(h)));
}

}  // namespace orvane
