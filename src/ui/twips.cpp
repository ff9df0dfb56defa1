/*
 * Converts layout twips to pixels and computes where the enlarged preview lies on a screen.
 */
#include "ui/twips.h"

#include <cmath>
#include <cstdint>

namespace orvane {

int TwipsToPixels(int twips, int dpi) {
  // The product is formed in 64 bits so that it cannot overflow. Division truncates towards zero,
  // so half the divisor is added away from zero first: 15 twips at 144 dpi give (2160 + 720) /
  // 1440 = 2, and -15 give -2.
  const std::int64_t n = std::int64_t{twips} * dpi;
  return static_cast<int>((n >= 0 ? n + 720 : n - 720) / 1440);
}

Rect TwipsToPixels(const Rect& twips, int dpi) {
  return {TwipsToPixels(twips.left, dpi), TwipsToPixels(twips.top, dpi),
          TwipsToPixels(twips.width, dpi), TwipsToPixels(twips.height, dpi)};
}

Rect EnlargedPreviewGeometry(const Rect& screen) {
  const double w = screen.width;
  const double h = w / 16.0 * 9.0;
  const double top = (screen.height - h) / 2.0;
  return {screen.left, screen.top + static_cast<int>(std::lround(top)), screen.width,
          static_cast<int>(std::lround(h))};
}

}  // namespace orvane
